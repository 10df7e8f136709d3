// The import's own pieces, by tables: conflict names, failure causes, the card walk and the
// summary's words.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "host/card_audit.h"
#include "host/failure_cause.h"
#include "host/import_summary_text.h"
#include "host/name_conflict.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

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

TEST(FxhostConflictNames, AFreeNameSkipsEverythingThatStandsThereEvenADanglingLink) {
    TempDir dir;
    const fs::path target = dir.WriteFile("IMG_0001.JPG", "first");
    dir.WriteFile("IMG_0001_2.JPG", "second");
    fs::create_symlink("/nowhere", dir.path() / "IMG_0001_3.JPG");
    dir.MakeDir("IMG_0001_4.JPG");
    EXPECT_EQ(FreeNameBeside(target), dir.path() / "IMG_0001_5.JPG");
}

TEST(FxhostConflictNames, PoliciesParseByTheirNamesOnly) {
    EXPECT_EQ(ParseConflictPolicy("rename"), ConflictPolicy::Rename);
    EXPECT_EQ(ParseConflictPolicy("skip"), ConflictPolicy::Skip);
    EXPECT_EQ(ParseConflictPolicy("fail"), ConflictPolicy::Fail);
    for (const char* bad : {"", "Rename", "replace", "overwrite"})
        EXPECT_FALSE(ParseConflictPolicy(bad)) << bad;
}

TEST(FxhostFailureCause, NamesThePlainCauseAndWhetherTheRunMustStop) {
    const FailureFacts healthy{
        .result = FX_E_FAIL, .destinationFree = 10'000'000'000, .fileSize = 5'000'000};
    struct Case {
        const char* name;
        FailureFacts facts;
        CauseKind kind;
        bool fatal;
        const char* words;
    };
    auto with = [&](auto change) {
        FailureFacts facts = healthy;
        change(facts);
        return facts;
    };
    const Case cases[] = {
        {"card pulled", with([](auto& f) {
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
    for (const auto& row : cases) {
        const FailureCause cause = ClassifyFailure(row.facts);
        EXPECT_EQ(cause.kind, row.kind) << row.name;
        EXPECT_EQ(cause.fatal, row.fatal) << row.name;
        EXPECT_NE(cause.text.find(row.words), std::string::npos) << row.name << ": " << cause.text;
    }
}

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
        std::unordered_set<std::string> listed;
        std::vector<std::string> unlisted;
    };
    const Case cases[] = {
        {"all listed", {"DCIM/100/IMG_1.JPG", "DCIM/100/IMG_2.jpg", "IMG_6.JPG"}, {}},
        {"one missed", {"DCIM/100/IMG_1.JPG", "IMG_6.JPG"}, {"DCIM/100/IMG_2.jpg"}},
        {"none listed", {}, {"DCIM/100/IMG_1.JPG", "DCIM/100/IMG_2.jpg", "IMG_6.JPG"}},
    };
    for (const auto& row : cases) {
        CardAudit audit = AuditCard(card.str(), jpg, row.listed);
        std::sort(audit.unlisted.begin(), audit.unlisted.end());
        EXPECT_EQ(audit.unlisted, row.unlisted) << row.name;
        EXPECT_TRUE(audit.unreadable.empty()) << row.name;
    }
    // "*" takes every file, the text file too.
    const CardAudit every = AuditCard(card.str(), {{u"*", MediaType::Other}}, {});
    EXPECT_EQ(every.unlisted.size(), 4u);
}

TEST(FxhostCardWalk, LeavesOutAFolderThatFatAttributesHideAsTheListingDoes) {
    TempDir card;
    card.WriteFile("DCIM/100/IMG_1.JPG", "x");
    card.WriteFile("System Volume Information/IMG_2.JPG", "x");
    struct stat hiddenFolder {};
    ASSERT_EQ(stat((card.path() / "System Volume Information").c_str(), &hiddenFolder), 0);
    const auto hidden = [&](int fd) {
        struct stat status {};
        return fstat(fd, &status) == 0 && status.st_ino == hiddenFolder.st_ino;
    };
    const std::vector<HostFormat> jpg = {{u"JPG", MediaType::Image}};
    const CardAudit audit = AuditCard(card.str(), jpg, {"DCIM/100/IMG_1.JPG"}, hidden);
    EXPECT_TRUE(audit.complete()) << (audit.unlisted.empty() ? "" : audit.unlisted.front());
    // Where the file system keeps no such attribute, the folder is walked like any other.
    const CardAudit plain = AuditCard(card.str(), jpg, {"DCIM/100/IMG_1.JPG"});
    EXPECT_EQ(plain.unlisted, std::vector<std::string>{"System Volume Information/IMG_2.JPG"});
}

TEST(FxhostCardWalk, NamesACardRootItCannotOpenWithItsCause) {
    // A folder inside it, unreadable to an unprivileged user, is tested end to end.
    TempDir card;
    const CardAudit missing = AuditCard((card.path() / "gone").string(), {}, {});
    ASSERT_EQ(missing.unreadable.size(), 1u);
    EXPECT_EQ(missing.unreadable[0].folder, (card.path() / "gone").string());
    EXPECT_EQ(missing.unreadable[0].cause, "no such file or directory");
}

TEST(FxhostSummaryWords, CountsAddUpAndSayWhatHappenedToTheOriginals) {
    ImportSummary summary;
    summary.source = "/media/CARD";
    summary.destination = "/photos";
    summary.deleteAfter = true;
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
    EXPECT_EQ(lines[0],
              "3 copied (3.0 MB), 2 already there (1 known from the import history), 2 conflicts "
              "(1 imported under a new name, 1 skipped), 0 failed, of 6 files from /media/CARD "
              "into /photos");
    EXPECT_EQ(lines[1], "2 removed from the card, 1 copied, original kept (the card is read-only)");

    ImportSummary one;
    one.tally = {.listed = 1, .copied = 1};
    EXPECT_NE(SummaryLines(one)[0].find("of 1 file from"), std::string::npos)
        << SummaryLines(one)[0];
}

TEST(FxhostSummaryWords, AnInterruptedRunAsksForAnotherOnlyWhenSomethingIsLeft) {
    struct Case {
        const char* name;
        ImportTally tally;
        const char* last;
    };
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
