// Ctrl-C on a terminal during a long copy: once, the run ends after the current file and
// says so at once; twice, it stops now. SIGTERM (a service stopped) and SIGHUP (a terminal
// closed) count as Ctrl-C does. Either way: exit 130, an "interrupted" summary, and nothing
// half-copied or left empty at the destination or in a backup folder.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/host/card_fixture.h"
#include "tests/host/import_json.h"

namespace fs = std::filesystem;

namespace {

using std::chrono::milliseconds;

constexpr const char* kVideo = "DCIM/103TEST/MVI_0100.MP4";
constexpr const char* kAfter = "DCIM/104TEST/IMG_0200.JPG";

// A size as the live line shows it ("116.1 MB"), in bytes; negative when it is none.
double Bytes(const std::string& number, const std::string& unit) {
    const std::map<std::string, double> scale = {
        {"B", 1}, {"kB", 1e3}, {"MB", 1e6}, {"GB", 1e9}, {"TB", 1e12}};
    const auto found = scale.find(unit);
    if (found == scale.end() || number.find_first_not_of("0123456789.") != std::string::npos)
        return -1;
    return std::stod(number) * found->second;
}

// Every live line's "done / total" keeps done within the total.
void ExpectLiveLinesWithinTotal(const std::string& screen) {
    std::string spaced = screen;
    for (char& c : spaced) c = (c == '\r' || c == '\n' || c == '\x1b') ? ' ' : c;
    std::istringstream words(spaced);
    std::vector<std::string> tokens{std::istream_iterator<std::string>(words), {}};
    int lines = 0;
    for (std::size_t i = 2; i + 2 < tokens.size(); ++i) {
        if (tokens[i] != "/")
            continue;
        const double done = Bytes(tokens[i - 2], tokens[i - 1]);
        const double total = Bytes(tokens[i + 1], tokens[i + 2]);
        if (done < 0 || total < 0)
            continue;
        ++lines;
        EXPECT_LE(done, total) << tokens[i - 2] << " " << tokens[i - 1] << " / " << tokens[i + 1]
                               << " " << tokens[i + 2];
    }
    EXPECT_GT(lines, 0) << screen;
}

struct LongCard {
    CardFixture card;
    fs::path dest = card.Dest();
    fs::path backup = card.Dest("backup");
    LongCard() {
        card.AddLargeFile(kVideo, uint64_t{1} << 30);
        card.AddFile(kAfter, PatternBytes(1000, 9), 1718449000);
    }
    std::vector<std::string> Import(bool withBackup, const std::string& extra = {}) const {
        std::vector<std::string> arguments = {"import", card.card(), dest.string(), "--no-history"};
        if (withBackup)
            arguments.insert(arguments.end(), {"--backup", backup.string()});
        if (!extra.empty())
            arguments.push_back(extra);
        return arguments;
    }
    // Started on a terminal; returns once the video is being copied.
    std::unique_ptr<FxhostTerminal> StartInVideo(bool withBackup = false) const {
        auto terminal = std::make_unique<FxhostTerminal>(Import(withBackup), card.place());
        // Three small files are done within moments; the live line then counts them. Their
        // bytes make less than a megabyte: "MB" comes once the video's own bytes are written.
        EXPECT_TRUE(terminal->WaitFor("3/5 files", milliseconds(10'000))) << terminal->screen();
        EXPECT_TRUE(terminal->WaitFor(" MB / 1.1 GB", milliseconds(10'000))) << terminal->screen();
        return terminal;
    }
    // Run to its end after an interruption, the import leaves the card and the folder agreeing.
    void ExpectNextImportCompletes(bool withBackup) const {
        const FxhostRun again = RunFxhost(Import(withBackup), card.place());
        EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
        std::vector<fs::path> folders = {dest};
        if (withBackup)
            folders.push_back(backup);
        for (const fs::path& folder : folders) {
            for (const auto& file : CardFixture::Media())
                EXPECT_EQ(ReadFile(folder / file.relative), file.contents) << file.relative;
            EXPECT_EQ(fs::file_size(folder / kVideo), uint64_t{1} << 30) << folder;
            EXPECT_EQ(ReadFile(folder / kAfter), PatternBytes(1000, 9)) << folder;
        }
    }
};

// Nothing hidden below `folder` but the import reports' own folder: no temporary of a copy.
void ExpectNoTemporaries(const fs::path& folder) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path() == folder / ".usbsource")
            continue;
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }
}

// The last line of the import's report in DEST_DIR/.usbsource/.
nlohmann::json ReportSummary(const fs::path& dest) {
    const std::vector<fs::path> reports = ImportReports(dest);
    EXPECT_EQ(reports.size(), 1u);
    std::string last;
    std::ifstream in(reports.empty() ? fs::path() : reports.front());
    for (std::string line; std::getline(in, line);) last = line;
    return nlohmann::json::parse(last, nullptr, false);
}

struct StopSignal {
    const char* name;
    int number;
};
// What a service manager and a closing terminal send.
constexpr StopSignal kServiceAndTerminal[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};

TEST(FxhostInterrupt, OnceFinishesTheCurrentFileSaysSoAtOnceAndExits130) {
    LongCard longCard;
    auto terminal = longCard.StartInVideo();
    terminal->Type("\x03");
    EXPECT_TRUE(terminal->WaitFor(std::string("stopping after ") + kVideo, milliseconds(1000)))
        << terminal->screen();
    EXPECT_TRUE(terminal->WaitFor("left; Ctrl-C again to stop now", milliseconds(1000)));
    EXPECT_EQ(terminal->Finish(milliseconds(30'000)), 130) << terminal->screen();
    EXPECT_NE(terminal->screen().find("interrupted"), std::string::npos) << terminal->screen();
    EXPECT_NE(terminal->screen().find("4 copied"), std::string::npos) << terminal->screen();
    EXPECT_NE(terminal->screen().find("1 not reached"), std::string::npos) << terminal->screen();
    EXPECT_EQ(fs::file_size(longCard.dest / kVideo), uint64_t{1} << 30) << "finished whole";
    EXPECT_FALSE(fs::exists(longCard.dest / kAfter));
    ExpectLiveLinesWithinTotal(terminal->screen());
}

TEST(FxhostInterrupt, TwiceStopsNowLeavingNoPartialFileAndNoEmptyFolder) {
    LongCard longCard;
    auto terminal = longCard.StartInVideo();
    terminal->Type("\x03");
    ASSERT_TRUE(terminal->WaitFor("Ctrl-C again to stop now", milliseconds(1000)));
    terminal->Type("\x03");
    EXPECT_EQ(terminal->Finish(milliseconds(5'000)), 130) << terminal->screen();
    EXPECT_NE(terminal->screen().find("interrupted"), std::string::npos) << terminal->screen();
    // The video was cut short: nothing under its name, not even its folder.
    const fs::path video = longCard.dest / kVideo;
    if (fs::exists(video)) {
        EXPECT_EQ(fs::file_size(video), uint64_t{1} << 30) << "only a whole file has the name";
    } else {
        EXPECT_FALSE(fs::exists(video.parent_path())) << "an empty folder was left";
    }
    for (const auto& file : CardFixture::Media())
        EXPECT_EQ(ReadFile(longCard.dest / file.relative), file.contents) << file.relative;
}

// A service stopped or a terminal closed mid-copy: as a first Ctrl-C, the video is finished
// whole, its backup too, and the run ends saying why.
TEST(FxhostInterrupt, SigtermOrSighupFinishesTheCurrentFileWithItsBackupAndExits130) {
    for (const StopSignal& stop : kServiceAndTerminal) {
        SCOPED_TRACE(stop.name);
        LongCard longCard;
        auto terminal = longCard.StartInVideo(true);
        ASSERT_EQ(kill(terminal->pid(), stop.number), 0);
        EXPECT_TRUE(terminal->WaitFor(std::string(stop.name) + ": stopping after " + kVideo,
                                      milliseconds(1000)))
            << terminal->screen();
        EXPECT_EQ(terminal->Finish(milliseconds(60'000)), 130) << terminal->screen();
        const std::string& screen = terminal->screen();
        EXPECT_NE(screen.find(std::string("interrupted by ") + stop.name + ". Run the same"),
                  std::string::npos)
            << screen;
        EXPECT_NE(screen.find("4 copied"), std::string::npos) << screen;
        EXPECT_NE(screen.find("1 not reached"), std::string::npos) << screen;
        for (const fs::path& folder : {longCard.dest, longCard.backup}) {
            EXPECT_EQ(fs::file_size(folder / kVideo), uint64_t{1} << 30) << folder;
            EXPECT_FALSE(fs::exists(folder / kAfter)) << folder;
            ExpectNoTemporaries(folder);
        }
        const nlohmann::json summary = ReportSummary(longCard.dest);
        EXPECT_EQ(summary.value("interrupted", false), true) << summary;
        EXPECT_EQ(summary.value("signal", ""), stop.name) << summary;
        longCard.ExpectNextImportCompletes(true);
    }
}

// A second request to stop, of any of the three signals, stops at once: no partial copy under
// a media file's name, no temporary, in the destination and the backup folder.
TEST(FxhostInterrupt, ASecondSignalOfAnyKindStopsNowLeavingNothingHalfNamed) {
    const std::pair<StopSignal, StopSignal> cases[] = {
        {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}},
        {{"SIGHUP", SIGHUP}, {"SIGTERM", SIGTERM}},
        {{"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}},
    };
    for (const auto& [first, second] : cases) {
        SCOPED_TRACE(std::string(first.name) + " then " + second.name);
        LongCard longCard;
        auto terminal = longCard.StartInVideo(true);
        ASSERT_EQ(kill(terminal->pid(), first.number), 0);
        ASSERT_TRUE(terminal->WaitFor("stopping after", milliseconds(1000))) << terminal->screen();
        ASSERT_EQ(kill(terminal->pid(), second.number), 0);
        EXPECT_EQ(terminal->Finish(milliseconds(5'000)), 130) << terminal->screen();
        EXPECT_NE(terminal->screen().find("interrupted"), std::string::npos) << terminal->screen();
        for (const fs::path& folder : {longCard.dest, longCard.backup}) {
            const fs::path video = folder / kVideo;
            if (fs::exists(video)) {
                EXPECT_EQ(fs::file_size(video), uint64_t{1} << 30) << "only a whole file";
            }
            ExpectNoTemporaries(folder);
        }
        EXPECT_EQ(ReportSummary(longCard.dest).value("signal", ""), first.name);
        longCard.ExpectNextImportCompletes(true);
    }
}

// The output goes nowhere any more: a terminal window closed (its SIGHUP comes from the
// kernel, and writes to it fail), or a script reading the events gone before a SIGTERM. The
// run still finishes its file and writes its report.
TEST(FxhostInterrupt, OutputClosedUnderTheRunStillFinishesTheFileAndTheReport) {
    {
        SCOPED_TRACE("terminal closed");
        LongCard longCard;
        auto terminal = longCard.StartInVideo();
        terminal->CloseReading();
        EXPECT_EQ(terminal->Finish(milliseconds(60'000)), 130);
        EXPECT_EQ(fs::file_size(longCard.dest / kVideo), uint64_t{1} << 30);
        const nlohmann::json summary = ReportSummary(longCard.dest);
        EXPECT_EQ(summary.value("signal", ""), "SIGHUP") << summary;
        EXPECT_EQ(summary.value("copied", 0), 4) << summary;
        ExpectNoTemporaries(longCard.dest);
    }
    {
        SCOPED_TRACE("pipe's reader gone");
        LongCard longCard;
        FxhostPipe pipe(longCard.Import(false, "--json"), longCard.card.place());
        ASSERT_TRUE(pipe.WaitFor(std::string("\"file\":\"") + kVideo + "\"", milliseconds(10'000)))
            << pipe.screen();
        pipe.CloseReading();
        ASSERT_EQ(kill(pipe.pid(), SIGTERM), 0);
        EXPECT_EQ(pipe.Finish(milliseconds(60'000)), 130);
        EXPECT_EQ(fs::file_size(longCard.dest / kVideo), uint64_t{1} << 30);
        const nlohmann::json summary = ReportSummary(longCard.dest);
        EXPECT_EQ(summary.value("signal", ""), "SIGTERM") << summary;
        EXPECT_EQ(summary.value("copied", 0), 4) << summary;
    }
}

}  // namespace
