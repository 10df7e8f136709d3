// One import at a time in a destination root: a second run into a folder another holds waits
// for it and says so, finds what the first one left, can be stopped while it waits, and two
// runs that use two folders in opposite roles never hold one each. A dry run takes no lock.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <tuple>

#include "host/import/destination_lock.h"
#include "tests/host/card_fixture.h"
#include "tests/host/import_json.h"

namespace fs = std::filesystem;

namespace {

using std::chrono::milliseconds;

// Only a run that never comes waits this long; a loaded machine syncs slowly.
constexpr milliseconds kPatience{200'000};
constexpr int kExtraFiles = 64;

// Many files beyond the fixture's three, so that a run's events fill a small pipe.
void AddShoot(CardFixture& card, unsigned seed) {
    for (int i = 0; i < kExtraFiles; ++i) {
        // Each card's photos have sizes of their own: the other card's never pass for them.
        card.AddFile(fmt::format("DCIM/105TEST/IMG_{:04}.JPG", i),
                     PatternBytes(1000 + 500 * seed + i, seed), 1718449000 + i);
    }
}

std::vector<std::string> JsonImport(const CardFixture& card, const fs::path& dest,
                                    const std::vector<fs::path>& backups,
                                    std::vector<std::string> more = {}) {
    std::vector<std::string> arguments = {"import", card.card(), dest.string(), "--json"};
    for (const auto& backup : backups) {
        arguments.push_back("--backup");
        arguments.push_back(backup.string());
    }
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// A run read up to its first file, with its locks taken: as the test reads no more, it is held
// in its own output (a page-sized pipe, far less than its events) until Finish.
std::unique_ptr<FxhostPipe> StartHeldInAFile(const std::vector<std::string>& arguments,
                                             const FxhostPlace& place) {
    auto run = std::make_unique<FxhostPipe>(arguments, place, 4096);
    EXPECT_TRUE(run->WaitFor("\"event\":\"file\"", kPatience)) << run->screen();
    return run;
}

std::string WaitingFor(const fs::path& folder) {
    return fmt::format("\"event\":\"waiting\",\"folder\":\"{}\"", folder.string());
}

std::vector<FxhostRun> Reports(const fs::path& dest) {
    std::vector<FxhostRun> reports;
    for (const auto& entry : fs::directory_iterator(dest / ".usbsource")) {
        if (entry.path().filename().string().starts_with("import-"))
            reports.push_back({0, ReadFile(entry.path()), ""});
    }
    return reports;
}

// Every copy a report names as made or already there holds the card file's bytes, and the
// report ends with the summary of a run that did everything.
void ExpectReportTrueToDisk(const FxhostRun& report) {
    EXPECT_EQ(Summary(report).value("failed", -1), 0) << report.out;
    const auto files = FileEvents(report);
    EXPECT_EQ(files.size(), CardFixture::Media().size() + kExtraFiles);
    for (const auto& file : files) {
        const std::string status = file["status"];
        const std::string card = ReadFile(file["path"].get<std::string>());
        if (status == "copied" || status == "already-there") {
            EXPECT_EQ(ReadFile(file["destination"].get<std::string>()), card) << file;
        }
        for (const auto& backup : file.value("backups", nlohmann::json::array())) {
            EXPECT_NE(backup["status"], "failed") << file;
            EXPECT_EQ(ReadFile(backup["destination"].get<std::string>()), card) << file;
        }
    }
}

TEST(FxhostLocks, ASecondCardIntoTheSameBackupWaitsThenBothReportsAreTrueToDisk) {
    CardFixture first, second;  // two cards of one label
    AddShoot(first, 1);
    AddShoot(second, 2);
    TempDir disks;
    const fs::path backup = disks.path() / "backup";
    const fs::path dest1 = disks.path() / "dest1", dest2 = disks.path() / "dest2";

    auto held = StartHeldInAFile(JsonImport(first, dest1, {backup}), first.place());
    FxhostPipe waiting(JsonImport(second, dest2, {backup}), second.place());
    EXPECT_TRUE(waiting.WaitFor(WaitingFor(backup), kPatience)) << waiting.screen();

    EXPECT_EQ(held->Finish(kPatience), 0) << held->screen();
    EXPECT_EQ(waiting.Finish(kPatience), 0) << waiting.screen();
    for (const auto& dest : {dest1, dest2}) {
        const auto reports = Reports(dest);
        ASSERT_EQ(reports.size(), 1u) << dest;
        ExpectReportTrueToDisk(reports.front());
    }
}

TEST(FxhostLocks, TheSameCardTwiceAtOnceFindsTheFirstRunsCopiesAfterTheWait) {
    CardFixture card;
    AddShoot(card, 1);
    const fs::path dest = card.Dest();

    auto held = StartHeldInAFile(JsonImport(card, dest, {}), card.place());
    FxhostPipe waiting(JsonImport(card, dest, {}), card.place());
    EXPECT_TRUE(waiting.WaitFor(WaitingFor(dest), kPatience)) << waiting.screen();
    EXPECT_EQ(held->Finish(kPatience), 0) << held->screen();
    EXPECT_EQ(waiting.Finish(kPatience), 0) << waiting.screen();

    // Planned before the first run copied, the second would have put a copy of each photo
    // beside the first one's.
    const FxhostRun second{0, waiting.screen(), ""};
    const auto files = FileEvents(second);
    EXPECT_EQ(files.size(), CardFixture::Media().size() + kExtraFiles);
    for (const auto& file : files) {
        // Known to the history, or (copied before the second run planned, recorded after)
        // found at the destination.
        EXPECT_TRUE(file["status"] == "already-imported" || file["status"] == "already-there")
            << file;
        EXPECT_FALSE(file.contains("conflict")) << file;
    }
    for (const auto& report : Reports(dest)) ExpectReportTrueToDisk(report);
}

TEST(FxhostLocks, TwoRunsWithTwoFoldersInOppositeRolesWaitForTheSameOneFirst) {
    CardFixture first, second;
    AddShoot(first, 1);
    AddShoot(second, 2);
    TempDir disks;
    fs::path lower = disks.MakeDir("x"), higher = disks.MakeDir("y");
    struct stat x {
    }, y{};
    ASSERT_EQ(stat(lower.c_str(), &x), 0);
    ASSERT_EQ(stat(higher.c_str(), &y), 0);
    if (std::tie(y.st_dev, y.st_ino) < std::tie(x.st_dev, x.st_ino))
        std::swap(lower, higher);

    // Both wait for the folder the test holds: the first in the order of either run.
    DestinationLocks test;
    ASSERT_TRUE(test.Take({lower.string()}, {}));
    FxhostPipe one(JsonImport(first, higher, {lower}), first.place());
    FxhostPipe other(JsonImport(second, lower, {higher}), second.place());
    EXPECT_TRUE(one.WaitFor(WaitingFor(lower), kPatience)) << one.screen();
    EXPECT_TRUE(other.WaitFor(WaitingFor(lower), kPatience)) << other.screen();
    // Neither took the other folder meanwhile: locked in the order named, each would hold one.
    DestinationLocks probe;
    bool taken = true;
    EXPECT_TRUE(probe.Take(
        {higher.string()},
        {.waiting = [&](const std::string&) { taken = false; }, .stop = [] { return true; }}));
    EXPECT_TRUE(taken) << "a waiting run holds " << higher;
    probe.Release();
    test.Release();

    EXPECT_EQ(one.Finish(kPatience), 0) << one.screen();
    EXPECT_EQ(other.Finish(kPatience), 0) << other.screen();
    for (const auto& dest : {higher, lower}) {
        const auto reports = Reports(dest);
        ASSERT_EQ(reports.size(), 1u) << dest;
        ExpectReportTrueToDisk(reports.front());
    }
}

// Everything below `root` but fxhost's own folder.
std::vector<fs::path> MediaBelow(const fs::path& root) {
    std::vector<fs::path> found;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
        if (it->path().filename() == ".usbsource") {
            it.disable_recursion_pending();
            continue;
        }
        found.push_back(it->path());
    }
    return found;
}

TEST(FxhostLocks, CtrlCWhileWaitingEndsInterruptedWith130AndCopiesNothing) {
    CardFixture card;
    const fs::path dest = card.Dest();
    const fs::path backup = card.Dest("backup");
    DestinationLocks other;
    ASSERT_TRUE(other.Take({dest.string()}, {}));

    FxhostTerminal terminal({"import", card.card(), dest.string(), "--backup", backup.string()},
                            card.place());
    const std::string waiting =
        fmt::format("waiting for another import into {} to finish (Ctrl-C to stop)", dest.string());
    ASSERT_TRUE(terminal.WaitFor(waiting, kPatience)) << terminal.screen();
    terminal.Type("\x03");
    EXPECT_EQ(terminal.Finish(kPatience), 130) << terminal.screen();
    EXPECT_NE(terminal.screen().find("interrupted"), std::string::npos) << terminal.screen();

    EXPECT_TRUE(MediaBelow(dest).empty());
    EXPECT_TRUE(MediaBelow(backup).empty());
    // Its report says what happened: it waited, and stopped before any file.
    const auto reports = Reports(dest);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports.front().out.find(WaitingFor(dest)), std::string::npos);
    EXPECT_TRUE(Summary(reports.front()).value("interrupted", false));
    EXPECT_TRUE(FileEvents(reports.front()).empty());
}

TEST(FxhostLocks, ADryRunTakesNoLock) {
    CardFixture card;
    const fs::path dest = card.Dest();
    DestinationLocks other;
    ASSERT_TRUE(other.Take({dest.string()}, {}));

    FxhostPipe dryRun(JsonImport(card, dest, {}, {"--dry-run"}), card.place());
    EXPECT_EQ(dryRun.Finish(kPatience), 0) << dryRun.screen();
    EXPECT_EQ(dryRun.screen().find("waiting"), std::string::npos) << dryRun.screen();
    EXPECT_NE(dryRun.screen().find("would-copy"), std::string::npos) << dryRun.screen();
}

// The error the fake flock below answers with.
int lockError = 0;

TEST(FxhostDestinationLocks, AFileSystemWithoutLocksIsNamedOnceAndTheRunGoesOn) {
    TempDir disks;
    const std::vector<std::string> roots = {disks.MakeDir("dest").string(),
                                            disks.MakeDir("backup").string()};
    for (const int error : {ENOLCK, EOPNOTSUPP}) {
        lockError = error;
        DestinationLocks locks;
        locks.SetLockCall([](int, int) {
            errno = lockError;
            return -1;
        });
        std::vector<std::string> named;
        DestinationLocks::Wait wait;
        wait.unlocked = [&](const std::string& folder, const std::string& cause) {
            named.push_back(folder);
            EXPECT_EQ(cause, "the file system has none");
        };
        wait.waiting = [](const std::string& folder) { ADD_FAILURE() << "waits for " << folder; };
        EXPECT_TRUE(locks.Take(roots, wait)) << error;
        std::sort(named.begin(), named.end());
        EXPECT_EQ(named, (std::vector<std::string>{roots[1], roots[0]})) << error;
    }
}

TEST(FxhostDestinationLocks, AFolderNamedTwiceIsLockedOnceAndHeldUntilReleased) {
    TempDir disks;
    const fs::path folder = disks.MakeDir("backup");
    const fs::path link = disks.path() / "same-backup";
    fs::create_directory_symlink(folder, link);
    const auto giveUp = [] { return true; };

    DestinationLocks locks;
    ASSERT_TRUE(locks.Take({folder.string(), link.string()}, {.stop = giveUp}))
        << "waited for itself";
    EXPECT_FALSE(locks.waited());

    std::vector<std::string> waitedFor;
    DestinationLocks second;
    EXPECT_FALSE(second.Take(
        {link.string()},
        {.waiting = [&](const std::string& root) { waitedFor.push_back(root); }, .stop = giveUp}));
    EXPECT_EQ(waitedFor, std::vector<std::string>{link.string()});
    locks.Release();
    EXPECT_TRUE(second.Take({link.string()}, {.stop = giveUp}));
}

}  // namespace
