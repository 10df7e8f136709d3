// The photographer's import end to end: folders by capture date, companions that follow a
// renamed main file, backups of which one fails, and the report of each import.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "tests/host/card_fixture.h"
#include "tests/host/import_json.h"
#include "tests/support/media_samples.h"
#include "tests/support/scoped_env.h"

namespace fs = std::filesystem;

namespace {

// Runs fxhost's import against a card fixture and checks the exit code, the JSON events or text it
// prints, and the files left on disk. AddShoot puts a set of related files on the card for the
// tests about companions; the backup tests use the fixture's own three media files. Whatever must
// stand in the way of a copy is written before the run, since the import decides on names and
// failures as it meets them. Where a later run must know an earlier one, both get the same history
// file; the other tests pass --no-history.
constexpr int64_t kCardTime = 1718446000;  // 2024-06-15, the files' own time on the card
// The shoot has three date sources in three different years: 2026 in the Exif tags, 2025 in the
// movie, 2024 as file time. A file dated from the wrong source therefore lands in a visibly wrong
// folder. Keep the years apart when changing any of them.
constexpr uint64_t kFilmed = 1766484672;   // 2025-12-23T10:11:12Z

// A raw+JPEG pair with a sidecar, a video with its thumbnail, and a sidecar with no photo.
void AddShoot(CardFixture& card) {
    const ExifTags taken = {{"Exif.Photo.DateTimeOriginal", "2026:12:23 10:11:12"}};
    // Only the raw names a camera. The JPG beside it has the same date but no model, so a JPG copy
    // with "Canon EOS R6" in its name can only have got it by following the raw.
    card.AddFile("DCIM/100CANON/IMG_0100.CR3", Cr3({{"Exif.Image.Model", "Canon EOS R6"}}, taken),
                 kCardTime);
    card.AddFile("DCIM/100CANON/IMG_0100.JPG", JpegWithExif(taken), kCardTime);
    card.AddFile("DCIM/100CANON/IMG_0100.XMP", "<x:xmpmeta/>", kCardTime);
    // No photo or video on the card has the stem ORPHAN, so this sidecar has no main file to
    // follow.
    card.AddFile("DCIM/100CANON/ORPHAN.XMP", "<x:xmpmeta/>", kCardTime);
    card.AddFile("DCIM/100CANON/MVI_0101.MP4", Movie({.createdSince1970 = kFilmed}), kCardTime);
    // The empty tag list leaves the thumbnail without a date of its own; its file time points to
    // 2024, so it reaches the 2025 folder only by following the video.
    card.AddFile("DCIM/100CANON/MVI_0101.THM", JpegWithExif({}), kCardTime);
}

// A file that cannot be opened gives an empty list rather than an error, so a caller's comparison
// with expected lines is what reveals a missing file.
std::vector<std::string> Lines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Uses EXPECT because gtest's ASSERT macros return without a value and so need a void function.
// With no report the check fails and an empty path is returned, as front() on an empty vector is
// undefined.
fs::path OnlyReport(const fs::path& dest) {
    const std::vector<fs::path> reports = ImportReports(dest);
    EXPECT_EQ(reports.size(), 1u);
    return reports.empty() ? fs::path() : reports.front();
}

TEST(FxhostPhotoImport, FilesLandByCaptureDateWithTheirCompanionsAfterARename) {
    // The movie's creation time is an instant, so its local date and offset depend on the zone.
    // Pinning the zone makes the expected 10:11:12+00:00 hold on any machine.
    const ScopedEnv zone("TZ", "UTC0");
    CardFixture card;
    AddShoot(card);
    const fs::path dest = card.Dest();
    const fs::path day = dest / "2026/2026-12-23";
    // A different file already holds the raw's name: the raw and its companions go beside it.
    fs::create_directories(day);
    // This is exactly what the layout below yields for the raw: its Exif model, a dash, the stem,
    // and the extension in lower case. The temporary stream closes at the end of the statement, so
    // the text is on disk before the import starts.
    std::ofstream(day / "Canon EOS R6-IMG_0100.cr3") << "another photo";

    // Neither jpg, xmp nor thm is among the formats, so such files can come along only as
    // companions. The fixture's own JPG has no main file and stays out, which is why 7 files are
    // listed and not 8.
    const FxhostRun run = RunFxhost(
        {"import", card.card(), dest.string(), "--json", "--no-history", "--formats", "cr3,mp4",
         "--layout", "{year}/{year}-{month}-{day}/{camera}-{stem}.{ext-lower}"},
        card.place());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::string renamed = "Canon EOS R6-IMG_0100_2";
    // {ext-lower} applies to the main file alone: .CR3 becomes .cr3, while the companions take
    // over the new stem, "_2" included, and keep their own extensions as they were on the card.
    for (const char* name : {".cr3", ".JPG", ".XMP"})
        EXPECT_TRUE(fs::exists(day / (renamed + name))) << renamed << name;
    EXPECT_EQ(ReadFile(day / (renamed + ".XMP")), "<x:xmpmeta/>");
    // The video's date is its creation time; it has no camera model, and its thumbnail follows.
    const fs::path filmed = dest / "2025/2025-12-23";
    // "unknown" fills {camera} when the metadata names no model.
    EXPECT_TRUE(fs::exists(filmed / "unknown-MVI_0101.mp4"));
    EXPECT_TRUE(fs::exists(filmed / "unknown-MVI_0101.THM"));
    // Five of the shoot and the fixture's raw and video: not the sidecar without a photo.
    EXPECT_EQ(FileEvents(run).size(), 7u);
    EXPECT_EQ(Summary(run)["listed"], 7);

    const auto raw = FileEvent(run, "DCIM/100CANON/IMG_0100.CR3");
    EXPECT_EQ(raw["dateSource"], "exif");
    // Exif text carries no zone here, so the time is given without an offset; the video's, derived
    // from an instant, ends in +00:00.
    EXPECT_EQ(raw["captured"], "2026-12-23T10:11:12");
    EXPECT_EQ(raw["conflict"], "renamed");
    const auto video = FileEvent(run, "DCIM/100CANON/MVI_0101.MP4");
    EXPECT_EQ(video["dateSource"], "video");
    EXPECT_EQ(video["captured"], "2025-12-23T10:11:12+00:00");
    // A companion is placed by its main file, so its event names no date source of its own.
    EXPECT_FALSE(FileEvent(run, "DCIM/100CANON/IMG_0100.XMP").contains("dateSource"));

    // The report holds the same events as --json.
    const auto report = Lines(OnlyReport(dest));
    std::vector<std::string> printed;
    std::istringstream out(run.out);
    for (std::string line; std::getline(out, line);) printed.push_back(line);
    // Compares whole lines in order, so the report must match standard output event for event, and
    // nothing but the events may be printed there with --json.
    EXPECT_EQ(report, printed);
}

// A companion goes where its main file's copy goes, or nowhere: never beside a different raw
// that holds the main file's name.
TEST(FxhostPhotoImport, CompanionsShareTheirMainFilesFate) {
    // One conflict policy and what it must lead to. The raw and its two companions are checked
    // against the same row, which is how a companion treated differently from its main file shows
    // up.
    struct Case {
        const char* policy;
        bool dryRun;
        int exitCode;
        const char* status;       // of the raw and of each companion
        const char* destination;  // the stem of all three copies; nullptr: none made
    };
    // Skipping is a requested outcome and exits with 0, while "fail" makes the run exit with 1.
    // The dry run must announce the same IMG_0100_2 names as the real one without making them.
    const Case cases[] = {
        {"skip", false, 0, "conflict-skipped", nullptr},
        {"fail", false, 1, "failed", nullptr},
        {"rename", false, 0, "copied", "IMG_0100_2"},
        {"rename", true, 0, "would-copy", "IMG_0100_2"},
    };
    for (const auto& row : cases) {
        const std::string name = std::string(row.policy) + (row.dryRun ? ", dry run" : "");
        CardFixture card;
        AddShoot(card);
        const fs::path dest = card.Dest();
        const fs::path folder = dest / "DCIM/100CANON";
        fs::create_directories(folder);
        // Without --layout a file keeps its card path under the destination, so only the raw's
        // name is taken. IMG_0100.JPG and IMG_0100.XMP are free, and companions handled on their
        // own would land there, beside the wrong raw.
        std::ofstream(folder / "IMG_0100.CR3") << "another raw";
        std::vector<std::string> arguments = {"import",       card.card(), dest.string(),
                                              "--no-history", "--json",    "--on-conflict",
                                              row.policy};
        if (row.dryRun)
            arguments.push_back("--dry-run");
        const FxhostRun run = RunFxhost(arguments, card.place());
        EXPECT_EQ(run.exitCode, row.exitCode) << name << run.out << run.err;
        for (const char* extension : {".CR3", ".JPG", ".XMP"}) {
            const auto file = FileEvent(run, std::string("DCIM/100CANON/IMG_0100") + extension);
            EXPECT_EQ(file["status"], row.status) << name << file;
            if (row.destination != nullptr) {
                EXPECT_EQ(file["destination"],
                          (folder / (row.destination + std::string(extension))).string())
                    << name;
            }
            // Both sides are booleans: the copy must exist exactly when a destination is expected
            // and the run is real. In the dry run the event names IMG_0100_2.CR3, yet no such file
            // may appear.
            EXPECT_EQ(fs::exists(folder / (std::string("IMG_0100_2") + extension)),
                      row.destination != nullptr && !row.dryRun)
                << name << extension;
        }
        EXPECT_FALSE(fs::exists(folder / "IMG_0100.JPG")) << name << ": beside the other raw";
        EXPECT_FALSE(fs::exists(folder / "IMG_0100.XMP")) << name << ": beside the other raw";
        EXPECT_EQ(ReadFile(folder / "IMG_0100.CR3"), "another raw") << name;
        const auto summary = Summary(run);
        // Each listed file must be counted under exactly one of these four outcomes. This holds
        // for the dry run as well, so files that would be copied have to be counted here too.
        EXPECT_EQ(summary["copied"].get<int>() + summary["alreadyThere"].get<int>() +
                      summary["conflictsSkipped"].get<int>() + summary["failed"].get<int>(),
                  summary["listed"].get<int>())
            << name << ": the counts add up";
    }
}

// The text says where a companion went when it follows its renamed main file.
TEST(FxhostPhotoImport, ACompanionOfARenamedMainFileIsShownUnderItsNewName) {
    CardFixture card;
    AddShoot(card);
    const fs::path dest = card.Dest();
    const fs::path folder = dest / "DCIM/100CANON";
    fs::create_directories(folder);
    std::ofstream(folder / "IMG_0100.CR3") << "another raw";
    const FxhostRun run =
        RunFxhost({"import", card.card(), dest.string(), "--no-history"}, card.place());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // The closing " (" pins the end of the path, so a longer name that merely starts with the
    // expected one does not match.
    EXPECT_NE(run.out.find("copied  DCIM/100CANON/IMG_0100.XMP as " +
                           (folder / "IMG_0100_2.XMP").string() + " ("),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("copied  DCIM/100CANON/IMG_0100.JPG as " +
                           (folder / "IMG_0100_2.JPG").string() + " ("),
              std::string::npos)
        << run.out;
}

TEST(FxhostPhotoImport, TheTextSaysWhereTheLayoutPutEachFile) {
    CardFixture card;
    card.AddFile("DCIM/100CANON/IMG_0100.JPG",
                 JpegWithExif({{"Exif.Photo.DateTimeOriginal", "2026:12:23 10:11:12"}}), kCardTime);
    const fs::path dest = card.Dest();
    const std::string photo =
        "DCIM/100CANON/IMG_0100.JPG as " + (dest / "2026/2026-12-23/IMG_0100.JPG").string() + " (";
    // The dry run goes first, on the same card and destination. Had it left a copy behind, the
    // real run would find the file already there and not report it as copied; in the reverse order
    // the dry run would meet the real copy.
    for (const bool dryRun : {true, false}) {
        std::vector<std::string> arguments = {"import",
                                              card.card(),
                                              dest.string(),
                                              "--layout",
                                              "{year}/{year}-{month}-{day}/{name}",
                                              "--no-history"};
        if (dryRun)
            arguments.push_back("--dry-run");
        const FxhostRun run = RunFxhost(arguments, card.place());
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_NE(run.out.find((dryRun ? "would copy " : "copied  ") + photo), std::string::npos)
            << run.out;
    }
}

TEST(FxhostPhotoImport, WithoutCompanionsOnlyTheFormatsAreImported) {
    CardFixture card;
    AddShoot(card);
    const fs::path dest = card.Dest();
    const FxhostRun run = RunFxhost({"import", card.card(), dest.string(), "--json", "--no-history",
                                     "--formats", "cr3", "--no-companions"},
                                    card.place());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // IMG_0100.JPG and IMG_0100.XMP share the raw's stem but are no longer drawn in, so just the
    // two raws remain.
    ASSERT_EQ(FileEvents(run).size(), 2u);  // the fixture's IMG_0002.CR3 and IMG_0100.CR3
    EXPECT_FALSE(fs::exists(dest / "DCIM/100CANON/IMG_0100.XMP"));
    // A file with no metadata is dated by its modification time.
    EXPECT_EQ(FileEvent(run, "DCIM/100TEST/IMG_0002.CR3")["dateSource"], "mtime");
}

TEST(FxhostPhotoImport, AFailedBackupKeepsTheOriginalAndCountsTheFileAsFailed) {
    CardFixture card;
    const fs::path dest = card.Dest();
    const fs::path good = card.Dest("good");
    const fs::path bad = card.Dest("bad");
    // In the bad backup, a file stands where the video's folder must go.
    fs::create_directories(bad / "DCIM");
    // A plain file named like the folder makes creating that folder impossible. Only the video
    // lives in 101TEST, so the two photos still reach this backup and a single file fails.
    std::ofstream(bad / "DCIM/101TEST") << "in the way";
    const fs::path history = card.work() / "history.sqlite";
    const std::vector<std::string> import = {
        "import",         card.card(), dest.string(), "--json",   "--delete-after", "--history",
        history.string(), "--backup",  good.string(), "--backup", bad.string()};

    const FxhostRun run = RunFxhost(import, card.place());
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    const std::string video = CardFixture::Media()[2].relative;
    const auto failed = FileEvent(run, video);
    EXPECT_EQ(failed["status"], "failed");
    EXPECT_NE(failed["cause"].get<std::string>().find("no backup in " + bad.string()),
              std::string::npos)
        << failed;
    EXPECT_NE(failed["cause"].get<std::string>().find("copied, but"), std::string::npos);
    // The video's first copy was made, yet the file counts as failed and not as copied: 2 + 1
    // gives the three files. The backups count for themselves, hence 3 copied in the good one.
    EXPECT_EQ(Summary(run)["copied"], 2);
    EXPECT_EQ(Summary(run)["failed"], 1);
    EXPECT_EQ(Summary(run)["removed"], 2);
    // The summary tells what each backup received, and what a missing copy means.
    const nlohmann::json expected = {
        {{"folder", good.string()}, {"copied", 3}, {"alreadyThere", 0}, {"failed", 0}},
        {{"folder", bad.string()}, {"copied", 2}, {"alreadyThere", 0}, {"failed", 1}}};
    EXPECT_EQ(Summary(run)["backups"], expected);
    // Kept in a variable so that begin() and end() below come from the same array; iterators of
    // two different JSON values must not be compared.
    const auto lines = Summary(run)["lines"];
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "backup " + good.string() + ": 3 copied, 0 already there, 0 failed"),
              lines.end())
        << lines;
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "backup " + bad.string() +
                            ": 2 copied, 0 already there, 1 failed (that file is counted as "
                            "failed, originals kept on the card; run again to make the missing "
                            "copies)"),
              lines.end())
        << lines;
    // The video stays on the card; its first copy and its good backup are whole.
    EXPECT_EQ(ReadFile(card.cardPath() / video), CardFixture::Media()[2].contents);
    EXPECT_EQ(ReadFile(dest / video), CardFixture::Media()[2].contents);
    EXPECT_EQ(ReadFile(good / video), CardFixture::Media()[2].contents);
    for (const auto& file : {CardFixture::Media()[0], CardFixture::Media()[1]}) {
        EXPECT_FALSE(fs::exists(card.cardPath() / file.relative)) << file.relative;
        for (const auto& copy : {dest, good, bad})
            EXPECT_EQ(ReadFile(copy / file.relative), file.contents) << copy / file.relative;
        EXPECT_EQ(ModifiedSeconds(good / file.relative), file.modified);
    }

    // Once the way is clear, the next run makes the missing backup and only then removes the
    // original (its first copy, already there, compared by content).
    fs::remove(bad / "DCIM/101TEST");
    std::vector<std::string> verified = import;
    verified.push_back("--verify");
    const FxhostRun again = RunFxhost(verified, card.place());
    EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_EQ(ReadFile(bad / video), CardFixture::Media()[2].contents);
    // Index 1 is the bad backup, second on the command line.
    EXPECT_EQ(FileEvent(again, video)["backups"][1]["status"], "copied");
    EXPECT_EQ(Summary(again)["backups"][1]["copied"], 1);
    EXPECT_EQ(Summary(again)["backups"][1]["failed"], 0);
    EXPECT_EQ(FileEvent(again, video)["original"], "removed");
    EXPECT_FALSE(fs::exists(card.cardPath() / video));
}

TEST(FxhostPhotoImport, ANewBackupGetsTheFilesImportedBeforeFromTheirIntactCopies) {
    CardFixture card;
    const fs::path dest = card.Dest();
    const fs::path backup = card.Dest("backup");
    const fs::path history = card.work() / "history.sqlite";
    // Without --delete-after the originals stay on the card, so the next run meets the same three
    // files, now recorded in the history.
    const std::vector<std::string> first = {"import",    card.card(),      dest.string(),
                                            "--history", history.string(), "--json"};
    ASSERT_EQ(RunFxhost(first, card.place()).exitCode, 0);
    const auto& media = CardFixture::Media();
    // Edited since the import: that copy is not backed up, the file fails and its original stays.
    std::ofstream(dest / media[0].relative, std::ios::binary) << "edited since";

    std::vector<std::string> backedUp = first;
    backedUp.insert(backedUp.end(), {"--backup", backup.string(), "--delete-after"});
    const FxhostRun run = RunFxhost(backedUp, card.place());
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    // The three files split into two already imported, with intact copies, and the edited one,
    // which fails. Just those two are backed up, and only their originals are removed.
    EXPECT_EQ(Summary(run)["alreadyImported"], 2);
    EXPECT_EQ(Summary(run)["backups"][0]["copied"], 2);
    EXPECT_EQ(Summary(run)["removed"], 2);
    EXPECT_FALSE(fs::exists(backup / media[0].relative));
    EXPECT_TRUE(fs::exists(card.cardPath() / media[0].relative));
    EXPECT_EQ(FileEvent(run, media[0].relative)["status"], "failed");
    EXPECT_EQ(Summary(run)["backups"][0]["failed"], 1);
    for (const auto& file : {media[1], media[2]}) {
        EXPECT_EQ(ReadFile(backup / file.relative), file.contents) << file.relative;
        EXPECT_EQ(FileEvent(run, file.relative)["backups"][0]["status"], "copied");
        EXPECT_FALSE(fs::exists(card.cardPath() / file.relative)) << file.relative;
    }

    // The same run again: the edited one still stays, the others are gone from the card.
    const FxhostRun again = RunFxhost(backedUp, card.place());
    EXPECT_EQ(Summary(again)["backups"][0]["copied"], 0) << again.out;
    // One file is left to list: the original that was kept because its copy had been edited.
    EXPECT_EQ(Summary(again)["listed"], 1);
}

TEST(FxhostPhotoImport, ABackupOfFilesImportedElsewhereIsMadeFromTheirRecordedCopies) {
    CardFixture card;
    const fs::path before = card.Dest("before");
    const fs::path now = card.Dest();
    const fs::path backup = card.Dest("backup");
    const fs::path history = card.work() / "history.sqlite";
    // The history file is what links the two runs; the destinations differ, so the second cannot
    // recognise the files by looking in its own folder.
    ASSERT_EQ(RunFxhost({"import", card.card(), before.string(), "--history", history.string()},
                        card.place())
                  .exitCode,
              0);
    const FxhostRun run = RunFxhost({"import", card.card(), now.string(), "--history",
                                     history.string(), "--json", "--backup", backup.string()},
                                    card.place());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(Summary(run)["alreadyImported"], 3);
    EXPECT_EQ(Summary(run)["backups"][0]["copied"], 3);
    // Laid out as this run would lay out its copies.
    for (const auto& file : CardFixture::Media())
        EXPECT_EQ(ReadFile(backup / file.relative), file.contents) << file.relative;
    // Asking for a backup must not bring the files into the new destination as well: they count as
    // already imported, and only the backup receives them.
    EXPECT_FALSE(fs::exists(now / "DCIM"));
}

TEST(FxhostPhotoImport, CopiesOnTheCardItselfAreRefused) {
    CardFixture card;
    const fs::path dest = card.Dest();
    const std::string onCard = (card.cardPath() / "COPIES").string();
    // The card is refused in either role, as a backup beside a good destination and as the
    // destination itself.
    const std::vector<std::string> refused[] = {
        {"import", card.card(), dest.string(), "--backup", onCard},
        {"import", card.card(), onCard},
    };
    for (const auto& arguments : refused) {
        std::vector<std::string> all = arguments;
        // With --delete-after, a run that was wrongly accepted could remove originals, and the
        // check of the card's files below would notice.
        all.insert(all.end(), {"--no-history", "--delete-after"});
        const FxhostRun run = RunFxhost(all, card.place());
        // Exit code 2 marks a run refused outright, unlike 1, which the tests above expect when
        // single files fail.
        EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
        EXPECT_NE(run.err.find(onCard + " is on the card"), std::string::npos) << run.err;
        for (const auto& file : CardFixture::Media())
            EXPECT_TRUE(fs::exists(card.cardPath() / file.relative)) << file.relative;
        // In the first case the destination itself is fine, yet it must stay empty too: one bad
        // backup folder refuses the whole import before any copy is made.
        EXPECT_FALSE(fs::exists(dest / "DCIM"));
        EXPECT_FALSE(fs::exists(onCard)) << "not even made";
    }
}

}  // namespace
