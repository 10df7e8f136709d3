// The import's own pieces, by tables: conflict names, failure causes, the card walk, the
// counts and the summary's words.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>

#include <algorithm>
#include <fstream>

#include "host/card/card_audit.h"
#include "host/client/source_opening.h"
#include "host/client/utf16_text.h"
#include "host/import/failure_cause.h"
#include "host/import/import_tally.h"
#include "host/import/name_conflict.h"
#include "host/report/import_summary_text.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Listed paths whose size and time no test compares.
ListedNames Names(std::initializer_list<const char*> paths) {
    ListedNames names;
    // Each mention adds one entry with default size and time, so a path given twice counts as two
    // listed files.
    for (const char* path : paths) names[path].push_back({});
    return names;
}

// The number goes before the last extension, or to the end where there is none. The name is worked
// out from the path alone; nothing has to exist under /d.
TEST(FxhostConflictNames, NumberTheStemAndKeepTheExtension) {
    struct Case {
        const char* target;
        unsigned counter;
        const char* expected;
    };
    const Case cases[] = {
        {"/d/DCIM/IMG_0001.JPG", 2, "/d/DCIM/IMG_0001_2.JPG"},
        {"/d/DCIM/IMG_0001.JPG", 10, "/d/DCIM/IMG_0001_10.JPG"},
        {"/d/archive.tar.gz", 2, "/d/archive.tar_2.gz"},  // the last extension only
        {"/d/README", 3, "/d/README_3"},
        {"/d/.hidden", 2, "/d/.hidden_2"},  // a leading dot is not an extension
        {"/d/photo.", 2, "/d/photo_2."},
        {"/d/My Photo.heic", 2, "/d/My Photo_2.heic"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(NumberedName(row.target, row.counter), fs::path(row.expected)) << row.target;
    }
}

// The numbers 2, 3 and 4 are taken by a file, a link and a folder, so 5 is the first free one. A
// check that follows links would call number 3 free, because its target does not exist.
TEST(FxhostConflictNames, AFreeNameSkipsEverythingThatStandsThereEvenADanglingLink) {
    TempDir dir;
    const fs::path target = dir.WriteFile("IMG_0001.JPG", "first");
    dir.WriteFile("IMG_0001_2.JPG", "second");
    fs::create_symlink("/nowhere", dir.path() / "IMG_0001_3.JPG");
    dir.MakeDir("IMG_0001_4.JPG");
    EXPECT_EQ(FreeNameBeside(target), dir.path() / "IMG_0001_5.JPG");
}

// Names are matched exactly, capitals included, and an empty or unknown one gives no policy rather
// than a default.
TEST(FxhostConflictNames, PoliciesParseByTheirNamesOnly) {
    EXPECT_EQ(ParseConflictPolicy("rename"), ConflictPolicy::Rename);
    EXPECT_EQ(ParseConflictPolicy("skip"), ConflictPolicy::Skip);
    EXPECT_EQ(ParseConflictPolicy("fail"), ConflictPolicy::Fail);
    for (const char* bad : {"", "Rename", "replace", "overwrite"})
        EXPECT_FALSE(ParseConflictPolicy(bad)) << bad;
}

// Often several facts are bad at once, and the order in which they are judged decides the cause.
// The rows with more than one change fix that order: a removed card comes before its missing file
// and a full disk, a read-only file system before missing permission.
TEST(FxhostFailureCause, NamesThePlainCauseAndWhetherTheRunMustStop) {
    // The starting point for the rows: nothing wrong but the failed copy itself, with 10 GB free
    // for a file of 5 MB. Left unchanged, as in the last row, it gives Unknown.
    const FailureFacts healthy{
        .result = FX_E_FAIL, .destinationFree = 10'000'000'000, .fileSize = 5'000'000};
    struct Case {
        const char* name;
        FailureFacts facts;
        CauseKind kind;
        bool fatal;
        const char* words;
    };
    // Works on a copy of `healthy`, so no row sees the changes of another.
    auto with = [&](auto change) {
        FailureFacts facts = healthy;
        change(facts);
        return facts;
    };
    const Case cases[] = {
        {"card pulled", with([](auto& f) {
             // A pulled card takes its files with it. Judged by the file alone this would be
             // SourceGone, which does not stop the run.
             f.cardPresent = false;
             f.sourcePresent = false;
         }),
         CauseKind::CardRemoved, true, "the card was removed"},
        {"card pulled, disk full too", with([](auto& f) {
             f.cardPresent = false;
             f.destinationFree = 0;
         }),
         CauseKind::CardRemoved, true, "the card was removed"},
        {"read-only destination", with([](auto& f) {
             // A read-only file system is not writable either; as mere PermissionDenied the run
             // would go on to the next file, though none can be written there.
             f.destinationReadOnly = true;
             f.destinationWritable = false;
         }),
         CauseKind::DestinationReadOnly, true, "read-only file system"},
        {"destination full", with([](auto& f) { f.destinationFree = 4096; }), CauseKind::NoSpace,
         true, "no space left on the destination (4.1 kB free, the file needs 5.0 MB)"},
        {"no file can be added", with([](auto& f) { f.destinationOutOfFiles = true; }),
         CauseKind::NoSpace, true, "no room for more files on the destination"},
        {"name too long", with([](auto& f) { f.nameTooLong = true; }), CauseKind::NameTooLong,
         false, "file name too long"},
        {"folder not writable", with([](auto& f) { f.destinationWritable = false; }),
         CauseKind::PermissionDenied, false, "permission denied"},
        {"file gone from the card", with([](auto& f) { f.sourcePresent = false; }),
         CauseKind::SourceGone, false, "no longer on the card"},
        {"bad sector on the card", with([](auto& f) { f.sourceUnreadable = "input/output error"; }),
         CauseKind::SourceUnreadable, false,
         "cannot read the file on the card: input/output error"},
        {"name taken meanwhile", with([](auto& f) { f.result = FX_E_EXISTS; }),
         CauseKind::NameTaken, false, "took the name"},
        {"nothing found", healthy, CauseKind::Unknown, false, "the copy failed (FX_E_FAIL)"},
    };
    // `words` need only be part of the text. Sizes in it are decimal: the 4096 bytes left in the
    // row of the full destination read 4.1 kB.
    for (const auto& row : cases) {
        const FailureCause cause = ClassifyFailure(row.facts);
        EXPECT_EQ(cause.kind, row.kind) << row.name;
        EXPECT_EQ(cause.fatal, row.fatal) << row.name;
        EXPECT_NE(cause.text.find(row.words), std::string::npos) << row.name << ": " << cause.text;
    }
}

// Seven files and a link, of which three count: IMG_1, IMG_2, whose lower-case extension matches
// JPG, and IMG_6. Names with a leading dot, the folder Show.app, the link and the text file must
// not be reported as missed, since the listing leaves them out too.
TEST(FxhostCardWalk, FindsMediaTheListingMissedWithTheListingsOwnRules) {
    TempDir card;
    for (const char* file :
         {"DCIM/100/IMG_1.JPG", "DCIM/100/IMG_2.jpg", "DCIM/100/NOTES.TXT",
          "DCIM/.thumbs/IMG_3.JPG", "DCIM/100/.IMG_4.JPG", "Show.app/IMG_5.JPG", "IMG_6.JPG"}) {
        card.WriteFile(file, "x");
    }
    fs::create_symlink("DCIM/100/IMG_1.JPG", card.path() / "LINK.JPG");
    const std::vector<HostFormat> jpg = {{u"JPG", MediaType::Image}};
    struct Case {
        const char* name;
        ListedNames listed;
        std::vector<std::string> unlisted;
    };
    const Case cases[] = {
        {"all listed", Names({"DCIM/100/IMG_1.JPG", "DCIM/100/IMG_2.jpg", "IMG_6.JPG"}), {}},
        {"one missed", Names({"DCIM/100/IMG_1.JPG", "IMG_6.JPG"}), {"DCIM/100/IMG_2.jpg"}},
        {"none listed", {}, {"DCIM/100/IMG_1.JPG", "DCIM/100/IMG_2.jpg", "IMG_6.JPG"}},
    };
    for (const auto& row : cases) {
        CardAudit audit = AuditCard(card.str(), jpg, row.listed);
        // A walk meets files in whatever order the file system gives, so the result is sorted
        // before it is compared.
        std::sort(audit.unlisted.begin(), audit.unlisted.end());
        EXPECT_EQ(audit.unlisted, row.unlisted) << row.name;
        EXPECT_TRUE(audit.unreadable.empty()) << row.name;
    }
    // "*" takes every file, the text file too.
    const CardAudit every = AuditCard(card.str(), {{u"*", MediaType::Other}}, {});
    // The three photos and NOTES.TXT. Hidden names, Show.app and the link stay out even when each
    // extension is taken.
    EXPECT_EQ(every.unlisted.size(), 4u);
}

TEST(FxhostCardWalk, LeavesOutAFolderThatFatAttributesHideAsTheListingDoes) {
    TempDir card;
    card.WriteFile("DCIM/100/IMG_1.JPG", "x");
    card.WriteFile("System Volume Information/IMG_2.JPG", "x");
    struct stat hiddenFolder {};
    ASSERT_EQ(stat((card.path() / "System Volume Information").c_str(), &hiddenFolder), 0);
    // AuditCard hands over an open folder and asks whether it is hidden. This one recognises the
    // folder by its inode number, so the test needs no FAT file system.
    const auto hidden = [&](int fd) {
        struct stat status {};
        return fstat(fd, &status) == 0 && status.st_ino == hiddenFolder.st_ino;
    };
    const std::vector<HostFormat> jpg = {{u"JPG", MediaType::Image}};
    const CardAudit audit = AuditCard(card.str(), jpg, Names({"DCIM/100/IMG_1.JPG"}), hidden);
    // IMG_2.JPG is not in the listing, so the audit is complete only if its folder was never
    // entered.
    EXPECT_TRUE(audit.complete()) << (audit.unlisted.empty() ? "" : audit.unlisted.front());
    // Where the file system keeps no such attribute, the folder is walked like any other.
    const CardAudit plain = AuditCard(card.str(), jpg, Names({"DCIM/100/IMG_1.JPG"}));
    EXPECT_EQ(plain.unlisted, std::vector<std::string>{"System Volume Information/IMG_2.JPG"});
}

// The library's transcoder drops what is not UTF-8: the audit must name files as it does.
TEST(FxhostCardWalk, ShowsANameAsTheLibrarysTranscoderDoes) {
    const std::pair<const char*, const char*> cases[] = {
        {"IMG_0001.JPG", "IMG_0001.JPG"},
        {"caf\xC3\xA9/\xE2\x82\xAC.JPG", "caf\xC3\xA9/\xE2\x82\xAC.JPG"},
        {"BAD\xFF.JPG", "BAD.JPG"},
        {"\xFF../x.JPG", "../x.JPG"},
        {"IMG\xC0\xAE.JPG", "IMG.JPG"},                  // overlong: the whole sequence
        {"IMG\xED\xA0\x80.JPG", "IMG.JPG"},              // an encoded surrogate
        {"IMG\xF4\x90\x80\x80.JPG", "IMG.JPG"},          // past U+10FFFF
        {"IMG\xE2\x82.JPG", "IMG.JPG"},                  // cut short: lead and continuation
        {"IMG\x80\xBF\xE2\x82\xAC", "IMG\xE2\x82\xAC"},  // stray continuations
        {"\xE2\x82\xE2\x82\xAC", "\xE2\x82\xAC"},        // a new lead ends the cut sequence
    };
    // The text need not lead back to the file: BAD\xFF.JPG gives BAD.JPG, which may be another
    // file on the card or none.
    for (const auto& [bytes, text] : cases) EXPECT_EQ(LibraryText(bytes), text) << bytes;
}

// BAD\xFF.JPG and BAD.JPG both show as BAD.JPG: each counts as listed only when an item of
// its size and time is, and a listed one whose name is not UTF-8 is noted as such.
TEST(FxhostCardWalk, MatchesNamesThatAreNotUtf8ByTheLibrarysText) {
    TempDir card;
    // Writes a file, sets its time and returns the size and time that a listing would give for it.
    const auto add = [&](const std::string& relative, const std::string& contents, time_t when) {
        const fs::path path = card.WriteFile(relative, contents);
        // utimensat takes the access time first and the modification time second; both get `when`
        // in whole seconds.
        const timespec times[2] = {{when, 0}, {when, 0}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
        return ListedFile{contents.size(), when};
    };
    // This file has 7 bytes and time 1000, the next one 5 bytes and time 2000, so a listed entry
    // tells which of the two it means although both show as BAD.JPG.
    const ListedFile invalid = add("D/BAD\xFF.JPG", "invalid", 1000);
    const ListedFile valid = add("D/BAD.JPG", "valid", 2000);
    // Has no valid twin and is listed in each row, so it always adds 1 to the names that are not
    // UTF-8.
    const ListedFile alone = add("E/ALONE\xFE.JPG", "alone", 3000);
    const std::vector<HostFormat> jpg = {{u"JPG", MediaType::Image}};
    struct Case {
        const char* name;
        std::vector<ListedFile> listedAsBad;
        std::vector<std::string> unlisted;
        // Counts listed files only, ALONE among them: 2 means that BAD\xFF.JPG was taken as listed
        // too, 1 that it was not.
        std::size_t notUtf8;
    };
    // The fourth row has one entry that fits neither file. It still accounts for one of them, the
    // one whose name is not UTF-8, and leaves the valid one to be reported: one entry never covers
    // both.
    const Case cases[] = {
        {"both listed", {valid, invalid}, {}, 2},
        {"only the valid one", {valid}, {"D/BAD\xFF.JPG"}, 1},
        {"only the invalid one", {invalid}, {"D/BAD.JPG"}, 2},
        {"one, of neither's size and time", {{}}, {"D/BAD.JPG"}, 2},
        {"neither", {}, {"D/BAD.JPG", "D/BAD\xFF.JPG"}, 1},
    };
    for (const auto& row : cases) {
        ListedNames listed = {{"E/ALONE.JPG", {alone}}};
        // With no entries the name is left out of the listing altogether, instead of standing
        // there with an empty list.
        if (!row.listedAsBad.empty())
            listed["D/BAD.JPG"] = row.listedAsBad;
        CardAudit audit = AuditCard(card.str(), jpg, listed);
        // Characters compare as unsigned bytes, so "BAD.JPG" sorts before "BAD\xFF.JPG", the order
        // in which the last row expects them.
        std::sort(audit.unlisted.begin(), audit.unlisted.end());
        EXPECT_EQ(audit.unlisted, row.unlisted) << row.name;
        EXPECT_EQ(audit.notUtf8.size(), row.notUtf8) << row.name;
        // The note is there exactly when the count is 2, that is, when BAD\xFF.JPG was taken as
        // listed.
        EXPECT_EQ(audit.NameNote("D/BAD.JPG", invalid).empty(), row.notUtf8 == 1) << row.name;
        EXPECT_EQ(audit.NameNote("E/ALONE.JPG", alone), "its name on the card is not valid UTF-8")
            << row.name;
        // The valid file shares its text with the other one but not its size and time, so it must
        // not get the other's note.
        EXPECT_EQ(audit.NameNote("D/BAD.JPG", valid), "") << row.name;
    }
}

TEST(FxhostCardWalk, NamesACardRootItCannotOpenWithItsCause) {
    // A folder inside it, unreadable to an unprivileged user, is tested end to end.
    TempDir card;
    // A root that cannot be opened finds no files, just as an empty card does. It has to be
    // reported as unreadable, or the audit would look complete.
    const CardAudit missing = AuditCard((card.path() / "gone").string(), {}, {});
    ASSERT_EQ(missing.unreadable.size(), 1u);
    EXPECT_EQ(missing.unreadable[0].folder, (card.path() / "gone").string());
    EXPECT_EQ(missing.unreadable[0].cause, "no such file or directory");
}

// One backup folder for all events, so that their results add up in a single entry of the summary.
BackupEvent Backup(const char* result) {
    return {"/backup/F.JPG", result, false, ""};
}

FileEvent Event(FileResult result, Original original = Original::Untouched,
                std::vector<BackupEvent> backups = {}) {
    FileEvent event;
    event.relative = "DCIM/F.JPG";
    // With 10 bytes for each file the byte count can be checked in the head: three copied files
    // make 30.
    event.size = 10;
    event.result = result;
    event.original = original;
    // Only a kept original has a cause; the keeper later groups the kept files by it.
    if (original == Original::Kept)
        event.keptCause = "the card is read-only";
    event.backups = std::move(backups);
    return event;
}

// Each event lands in one count, conflicts within the count they belong to; what the run did
// not come to is not reached, so the counts add up to the listing.
TEST(FxhostImportTally, EachFileCountsOnceAndTheCountsAddUpToTheListing) {
    ImportSettings settings;
    settings.destination = "/photos";
    settings.deleteAfter = true;
    settings.backups = {"/backup"};
    ImportTallyKeeper keeper("/media/CARD", settings);
    // Seven files are listed but six events follow: 3 copied, 1 already there, 1 skipped, 1
    // failed. The missing one must come out as not reached.
    keeper.Begin(7);
    keeper.Count(Event(FileResult::Copied, Original::Kept, {Backup("copied")}));
    keeper.Count(Event(FileResult::Copied, Original::Kept, {Backup("already-there")}));
    keeper.Count(Event(FileResult::AlreadyThere, Original::Removed));
    // A renamed file is still a copied one: it raises `copied` to 3 and counts as a conflict
    // besides.
    FileEvent renamed = Event(FileResult::Copied);
    renamed.conflict = Conflict::Renamed;
    keeper.Count(renamed);
    FileEvent skipped = Event(FileResult::ConflictSkipped, Original::Kept);
    skipped.conflict = Conflict::Skipped;
    keeper.Count(skipped);
    keeper.Count(Event(FileResult::Failed, Original::Kept, {Backup("failed")}));

    const ImportSummary summary = keeper.Summary(false, "");
    const ImportTally& t = summary.tally;
    EXPECT_EQ(t.copied, 3u);
    EXPECT_EQ(t.bytesCopied, 30u);
    EXPECT_EQ(t.alreadyThere, 1u);
    EXPECT_EQ(t.failed, 1u);
    EXPECT_EQ(t.conflicts, 2u);
    EXPECT_EQ(t.conflictsRenamed, 1u);
    EXPECT_EQ(t.conflictsSkipped, 1u);
    EXPECT_EQ(t.notReached, 1u);
    EXPECT_EQ(t.removed, 1u);
    EXPECT_EQ(t.originalsKept, 3u);  // a failed file's original is not counted as kept
    // Files are grouped by what became of them and by the cause, so the two copied ones share a
    // line. The failed file has no line here, as it is not among the originals kept.
    EXPECT_EQ(summary.keptCauses,
              (std::vector<std::string>{"2 copied, original kept (the card is read-only)",
                                        "1 skipped, original kept (the card is read-only)"}));
    ASSERT_EQ(summary.backups.size(), 1u);
    EXPECT_EQ(summary.backups[0].folder, "/backup");
    // Three of the events carry a backup, each with another result, so each count is 1.
    EXPECT_EQ(summary.backups[0].copied, 1u);
    EXPECT_EQ(summary.backups[0].alreadyThere, 1u);
    EXPECT_EQ(summary.backups[0].failed, 1u);
    EXPECT_EQ(summary.conflictPaths.size(), 2u);
    // The seven listed files less the one not reached; failed and skipped files are done as well.
    EXPECT_EQ(FilesDone(keeper.Counts()), 6u);
}

// Scripts format a card on 0: anything short of done is 1, an interrupted run 130.
TEST(FxhostImportTally, TheExitCodeIsZeroOnlyWhenTheRunIsDone) {
    struct Case {
        const char* what;
        void (*change)(ImportSummary&);
        int expected;
    };
    const Case cases[] = {
        {"done", [](ImportSummary&) {}, kExitOk},
        {"a file failed", [](ImportSummary& s) { s.tally.failed = 1; }, kExitFailed},
        {"stopped early", [](ImportSummary& s) { s.stoppedBy = "read-only"; }, kExitFailed},
        {"card not completely read", [](ImportSummary& s) { s.cardIncomplete = true; },
         kExitFailed},
        {"not recorded", [](ImportSummary& s) { s.unrecorded = {"DCIM/F.JPG"}; }, kExitFailed},
        {"original kept", [](ImportSummary& s) { s.tally.originalsKept = 1; }, kExitFailed},
        {"original kept in a dry run",
         [](ImportSummary& s) {
             // A dry run deletes nothing, so an original still on the card is no shortfall and the
             // code stays 0.
             s.tally.originalsKept = 1;
             s.dryRun = true;
         },
         kExitOk},
        {"interrupted after a failure",
         [](ImportSummary& s) {
             // An interruption outranks a failure: with both set the code is that of the
             // interrupted run.
             s.tally.failed = 1;
             s.interrupted = true;
         },
         kExitInterrupted},
    };
    for (const Case& c : cases) {
        // Each row starts from a fresh summary that would exit with 0, so the code comes from the
        // row's change alone. deleteAfter is set because the rows with kept originals belong to
        // such a run.
        ImportSummary summary;
        summary.deleteAfter = true;
        c.change(summary);
        EXPECT_EQ(ImportTallyKeeper::ExitCode(summary), c.expected) << c.what;
    }
}

TEST(FxhostSummaryWords, CountsAddUpAndSayWhatHappenedToTheOriginals) {
    ImportSummary summary;
    summary.source = "/media/CARD";
    summary.destination = "/photos";
    summary.deleteAfter = true;
    // 3 copied, 1 already there, 1 already imported and 1 skipped make the 6 listed. The 2
    // conflicts add nothing: one is among the copied, the other is the skipped file.
    summary.tally = {.listed = 6,
                     .copied = 3,
                     .alreadyThere = 1,
                     .alreadyImported = 1,
                     .conflicts = 2,
                     .conflictsRenamed = 1,
                     .conflictsSkipped = 1,
                     .removed = 2,
                     .originalsKept = 1,
                     .bytesCopied = 3'000'000};
    summary.keptCauses = {"1 copied, original kept (the card is read-only)"};
    const auto lines = SummaryLines(summary);
    ASSERT_GE(lines.size(), 2u);
    // "2 already there" joins the file found at the destination with the one known from the
    // history, which is then named in brackets.
    EXPECT_EQ(lines[0],
              "3 copied (3.0 MB; 1 of them under a new name beside a different file), 2 already "
              "there (1 known from the import history), 1 skipped (a different file has the "
              "name), 0 failed, of 6 files from /media/CARD into /photos");
    // The cause is taken over word for word from keptCauses, behind the number of removed files.
    EXPECT_EQ(lines[1], "2 removed from the card, 1 copied, original kept (the card is read-only)");

    ImportSummary one;
    one.tally = {.listed = 1, .copied = 1};
    // A single file takes the singular: "1 file", not "1 files".
    EXPECT_NE(SummaryLines(one)[0].find("of 1 file from"), std::string::npos)
        << SummaryLines(one)[0];
}

// Conflicts are a part of the copied, skipped or failed count, never a count of their own.
TEST(FxhostSummaryWords, ConflictsArePartOfTheCountsTheyBelongTo) {
    struct Case {
        const char* name;
        ImportTally tally;
        bool dryRun;
        const char* line;
    };
    // When the conflicts make up the whole count, as in the first row, "2 of them" is left out.
    // The skipped count appears only where a file was skipped, and "not reached" only where one
    // was left.
    const Case cases[] = {
        {"all renamed",
         {.listed = 2, .copied = 2, .conflicts = 2, .conflictsRenamed = 2, .bytesCopied = 2000},
         false,
         "2 copied (2.0 kB; under a new name beside a different file), 0 already there, 0 "
         "failed, of 2 files"},
        {"failed conflicts among other failures",
         {.listed = 5, .copied = 2, .conflicts = 2, .conflictsFailed = 2, .failed = 3},
         false,
         "2 copied (0 B), 0 already there, 3 failed (2 of them because a different file has "
         "the name), of 5 files"},
        {"a dry run in the conditional",
         {.listed = 4,
          .copied = 3,
          .conflicts = 2,
          .conflictsRenamed = 2,
          .conflictsSkipped = 0,
          .bytesCopied = 3000},
         true,
         "3 to copy (3.0 kB; 2 of them would be imported under a new name beside a different "
         "file), 0 already there, 0 failed, 1 not reached, of 4 files"},
        {"skipped in a dry run",
         {.listed = 2, .copied = 1, .conflicts = 1, .conflictsSkipped = 1, .bytesCopied = 10},
         true,
         "1 to copy (10 B), 0 already there, 1 to skip (a different file has the name), 0 "
         "failed, of 2 files"},
    };
    for (const auto& row : cases) {
        ImportSummary summary;
        summary.tally = row.tally;
        // Worked out here so that each row adds up to its listing; no row has files already there.
        // In the third row 4 - 0 - 3 - 0 leaves 1 not reached, in the second 5 - 2 - 0 - 3 leaves
        // 0.
        summary.tally.notReached =
            row.tally.listed - row.tally.copied - row.tally.conflictsSkipped - row.tally.failed;
        summary.dryRun = row.dryRun;
        const std::string line = SummaryLines(summary)[0];
        // Only the beginning is compared, because the line goes on with the source and
        // destination, which no row sets.
        EXPECT_TRUE(line.starts_with(row.line)) << row.name << ": " << line;
    }
}

TEST(FxhostSummaryWords, AnInterruptedRunAsksForAnotherOnlyWhenSomethingIsLeft) {
    struct Case {
        const char* name;
        ImportTally tally;
        const char* last;
    };
    // Files left over are those not reached and those that failed. An interruption that came when
    // both were 0 must not ask for another run, since there is nothing more to copy.
    const Case cases[] = {
        {"during the last file", {.listed = 2, .copied = 2}, "interrupted."},
        {"files left",
         {.listed = 3, .copied = 2, .notReached = 1},
         "interrupted. Run the same command again to copy the rest."},
        {"a file failed",
         {.listed = 2, .copied = 1, .failed = 1},
         "interrupted. Run the same command again to copy the rest."},
    };
    for (const auto& row : cases) {
        ImportSummary summary;
        summary.tally = row.tally;
        summary.interrupted = true;
        EXPECT_EQ(SummaryLines(summary).back(), row.last) << row.name;
    }
}

}  // namespace
