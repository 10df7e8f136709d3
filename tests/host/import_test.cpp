/*
 * Runs the import command as a user would, against a fixture card and a destination folder, and
 * judges it from outside: by exit code, by output and by what is on disk afterwards. Runs with
 * --json are checked through their summary and per-file events, the others by searching the
 * printed text. Tests that run the command more than once rely on order, since a later run meets
 * the files or history that an earlier one left. The expected texts and the literal counts of 3
 * depend on the fixture's media set, so changing that set means changing them too.
 */
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <fstream>

#include "tests/host/card_fixture.h"
#include "tests/host/import_json.h"

namespace fs = std::filesystem;

namespace {

TEST(FxhostImport, CopiesByteIdenticalWithTimesThenFindsEverythingThere) {
    CardFixture card;
    const fs::path dest = card.Dest();

    // The first run copies every medium into the card's own folders.
    const FxhostRun first =
        RunFxhost({"import", card.card(), dest.string(), "--json"}, card.place());
    EXPECT_EQ(first.exitCode, 0) << first.out << first.err;
    const auto summary = Summary(first);
    EXPECT_EQ(summary["copied"], CardFixture::Media().size());
    EXPECT_EQ(summary["alreadyThere"], 0);
    EXPECT_EQ(summary["failed"], 0);
    for (const auto& file : CardFixture::Media()) {
        EXPECT_EQ(ReadFile(dest / file.relative), file.contents) << file.relative;
        EXPECT_EQ(ModifiedSeconds(dest / file.relative), file.modified) << file.relative;
    }
    for (const auto& other : CardFixture::Others()) {
        EXPECT_FALSE(fs::exists(dest / other.relative)) << other.relative;
    }

    // The second copies nothing: the history knows every file; without it, each is found
    // already there by its size and time.
    struct Again {
        // Appended after the common arguments, so the two passes differ only in these.
        std::vector<std::string> extra;
        const char* status;
    };
    // Both passes reuse the destination and place of the first run. That is what lets the plain
    // pass find its history, while --no-history has to look at the destination itself.
    for (const Again& again :
         {Again{{}, "already-imported"}, Again{{"--no-history"}, "already-there"}}) {
        std::vector<std::string> arguments = {"import", card.card(), dest.string(), "--json"};
        arguments.insert(arguments.end(), again.extra.begin(), again.extra.end());
        const FxhostRun second = RunFxhost(arguments, card.place());
        EXPECT_EQ(second.exitCode, 0) << second.out << second.err;
        const auto summary = Summary(second);
        EXPECT_EQ(summary["copied"], 0) << again.status;
        // The files land in one counter or the other depending on the pass, so the sum covers
        // both. Which of the two it was is settled by the status of each file event below.
        EXPECT_EQ(summary["alreadyThere"].get<int>() + summary["alreadyImported"].get<int>(),
                  CardFixture::Media().size());
        for (const auto& line : second.JsonLines()) {
            if (line["event"] == "file") {
                EXPECT_EQ(line["status"], again.status) << line;
            }
        }
    }
}

TEST(FxhostImport, DeleteAfterEmptiesTheCardOfWhatWasCopiedAndNothingElse) {
    CardFixture card;
    const fs::path dest = card.Dest();
    // A different file holds one name: the card's file is imported beside it, then removed.
    const FixtureFile& present = CardFixture::Media().front();
    // An ofstream does not create folders. Without this the open would fail silently and there
    // would be no conflict to test.
    fs::create_directories((dest / present.relative).parent_path());
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the import starts.
    std::ofstream(dest / present.relative) << "an earlier copy";

    const FxhostRun run =
        RunFxhost({"import", card.card(), dest.string(), "--delete-after", "--json"}, card.place());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(Summary(run)["conflicts"], 1);
    // The conflicting file counts as removed too: its contents reached the destination under
    // another name.
    EXPECT_EQ(Summary(run)["removed"], CardFixture::Media().size());
    EXPECT_EQ(ReadFile(dest / present.relative), "an earlier copy");
    // The new name gets its suffix before the extension: IMG_0001.JPG becomes IMG_0001_2.JPG.
    EXPECT_EQ(ReadFile(dest / "DCIM/100TEST/IMG_0001_2.JPG"), present.contents);
    for (const auto& file : CardFixture::Media()) {
        EXPECT_FALSE(fs::exists(card.cardPath() / file.relative)) << file.relative;
        // Skips the conflicting file, whose own name still holds the earlier text. Its imported
        // contents were checked above under the new name.
        if (&file != &present) {
            EXPECT_EQ(ReadFile(dest / file.relative), file.contents) << file.relative;
        }
    }
    for (const auto& other : CardFixture::Others()) {
        EXPECT_TRUE(fs::exists(card.cardPath() / other.relative)) << other.relative;
    }
}

TEST(FxhostImport, DryRunCopiesAndRemovesNothingAndSaysWhatItWould) {
    CardFixture card;
    const fs::path dest = card.Dest();
    uint64_t bytes = 0;
    for (const auto& file : CardFixture::Media()) bytes += file.contents.size();
    const FxhostRun run =
        RunFxhost({"import", card.card(), dest.string(), "--dry-run", "--json"}, card.place());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(Summary(run)["copied"], CardFixture::Media().size());
    EXPECT_EQ(Summary(run)["bytes"], bytes) << "the summary tells how much a real run would copy";

    // Without --json this time, as the wording for a person is what is checked.
    const FxhostRun removal = RunFxhost(
        {"import", card.card(), dest.string(), "--dry-run", "--delete-after"}, card.place());
    EXPECT_EQ(removal.exitCode, 0) << removal.out << removal.err;
    // The size is part of the expected text, so a first fixture file of another length would break
    // this match.
    EXPECT_NE(removal.out.find("would copy DCIM/100TEST/IMG_0001.JPG (70.0 kB), would remove the "
                               "original"),
              std::string::npos)
        << removal.out;
    EXPECT_NE(removal.out.find("would remove 3 from the card"), std::string::npos) << removal.out;
    // Covers both dry runs, which share this folder. It also requires the folder to exist, since
    // is_empty throws on a missing path.
    EXPECT_TRUE(fs::is_empty(dest));
    for (const auto& file : CardFixture::Media())
        EXPECT_TRUE(fs::exists(card.cardPath() / file.relative)) << file.relative;
}

TEST(FxhostImport, PlainOutputHasALinePerFileAndTheSummary) {
    CardFixture card;
    const fs::path dest = card.Dest();
    const FxhostRun run = RunFxhost({"import", card.card(), dest.string()}, card.place());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    for (const auto& file : CardFixture::Media()) {
        EXPECT_NE(run.out.find("copied  " + file.relative), std::string::npos) << run.out;
    }
    EXPECT_NE(run.out.find("3 copied"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("0 already there"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("0 failed"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\r'), std::string::npos) << "no live line when not on a terminal";
}

}  // namespace

namespace {

TEST(FxhostImport, AWriteProtectedCardIsCopiedAndKeepsItsOriginalsWithTheCause) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to mount the card read-only";
    CardFixture card;
    const fs::path dest = card.Dest();
    // The card's folder, bound read-only onto itself: the write-protect switch.
    ASSERT_EQ(mount(card.card().c_str(), card.card().c_str(), nullptr, MS_BIND, nullptr), 0);
    // Linux ignores MS_RDONLY when a bind mount is created, so it takes this second call. The
    // result is stored, not asserted, because a failed ASSERT returns from the test and would
    // leave the card mounted.
    const bool readOnly = mount(nullptr, card.card().c_str(), nullptr,
                                MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    const FxhostRun json =
        RunFxhost({"import", card.card(), dest.string(), "--delete-after", "--json"}, card.place());
    // A fresh destination and --no-history make this run copy everything again. Otherwise the run
    // above could turn the files into already imported ones, and the text would not say "3
    // copied".
    const FxhostRun text = RunFxhost(
        {"import", card.card(), card.Dest("again").string(), "--delete-after", "--no-history"},
        card.place());
    // Comes before every check that could end the test early. MNT_DETACH lets the unmount go
    // through even if something still uses the folder.
    umount2(card.card().c_str(), MNT_DETACH);
    ASSERT_TRUE(readOnly);

    // Nothing failed to copy, yet the exit code is 1: originals that --delete-after had to keep
    // are enough for that.
    EXPECT_EQ(json.exitCode, 1) << json.out << json.err;
    const auto summary = Summary(json);
    EXPECT_EQ(summary["copied"], 3);
    EXPECT_EQ(summary["failed"], 0);
    EXPECT_EQ(summary["removed"], 0);
    EXPECT_EQ(summary["originalsKept"], 3);
    for (const auto& file : CardFixture::Media()) {
        EXPECT_EQ(ReadFile(dest / file.relative), file.contents) << file.relative;
        EXPECT_TRUE(fs::exists(card.cardPath() / file.relative)) << file.relative;
        EXPECT_EQ(FileEvent(json, file.relative)["keptCause"], "the card is read-only");
    }
    EXPECT_NE(text.out.find("0 removed from the card, 3 copied, original kept (the card is "
                            "read-only)"),
              std::string::npos)
        << text.out;
}

TEST(FxhostImport, AnOriginalAlreadyThereIsRemovedOnlyOnceVerifyComparedItsCopy) {
    CardFixture card;
    const fs::path dest = card.Dest();
    // Puts the copies in place for both removal runs. If this fails, the rest proves nothing,
    // hence ASSERT.
    ASSERT_EQ(
        RunFxhost({"import", card.card(), dest.string(), "--no-history"}, card.place()).exitCode,
        0);
    const std::vector<std::string> removal = {"import", card.card(),    dest.string(),
                                              "--json", "--no-history", "--delete-after"};
    // Size and time alone: every original stays, and the run does not pass for done.
    const FxhostRun unverified = RunFxhost(removal, card.place());
    EXPECT_EQ(unverified.exitCode, 1) << unverified.out;
    EXPECT_EQ(Summary(unverified)["originalsKept"], 3);
    // Causes are grouped: three files kept for the same reason give one entry that starts with
    // their count.
    EXPECT_EQ(Summary(unverified)["keptCauses"][0],
              "3 already there, original kept (not copied by this run; --verify compares it first)")
        << "they were not copied by this run";
    for (const auto& file : CardFixture::Media()) {
        EXPECT_TRUE(fs::exists(card.cardPath() / file.relative)) << file.relative;
        EXPECT_NE(
            FileEvent(unverified, file.relative)["keptCause"].get<std::string>().find("--verify"),
            std::string::npos);
    }

    // The same command plus one flag, so the different outcome can only come from --verify.
    std::vector<std::string> verified = removal;
    verified.push_back("--verify");
    const FxhostRun run = RunFxhost(verified, card.place());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(Summary(run)["removed"], 3);
    for (const auto& file : CardFixture::Media()) {
        EXPECT_FALSE(fs::exists(card.cardPath() / file.relative)) << file.relative;
        // With the originals gone these are the only copies left, so their contents are checked
        // once more.
        EXPECT_EQ(ReadFile(dest / file.relative), file.contents) << file.relative;
    }
}

}  // namespace
