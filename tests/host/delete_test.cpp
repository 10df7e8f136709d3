/*
 * Runs fxhost delete on a fixture card and checks which files are gone, the exit code and the
 * messages. The arguments are matched against the card's media items first: one that matches none,
 * or several, ends the run with exit code 2 and nothing deleted. A deletion that the file system
 * denies comes later, gives exit code 1 and does not keep the other items from being deleted.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/host/card_fixture.h"
#include "tests/support/child_process.h"

namespace fs = std::filesystem;

namespace {

TEST(FxhostDelete, DeletesTheNamedItemsOnly) {
    CardFixture card;
    const auto& media = CardFixture::Media();
    // One by its absolute path, one by its path below the volume root.
    const FxhostRun run =
        RunFxhost({"delete", card.card(), (card.cardPath() / media[0].relative).string(),
                   media[1].relative, "--json"},
                  card.place());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_FALSE(fs::exists(card.cardPath() / media[0].relative));
    EXPECT_FALSE(fs::exists(card.cardPath() / media[1].relative));
    EXPECT_TRUE(fs::exists(card.cardPath() / media[2].relative));
    const auto lines = run.JsonLines();
    ASSERT_FALSE(lines.empty());
    // The closing JSON line carries the totals.
    EXPECT_EQ(lines.back()["deleted"], 2);
}

TEST(FxhostDelete, RefusesAPathThatIsNotAListedItemAndDeletesNothing) {
    CardFixture card;
    const auto& media = CardFixture::Media();
    // Each run names a real item before the refused path. That the item survives shows that the
    // whole argument list is checked before the first deletion, and it leaves the card intact for
    // the next pass.
    for (const auto& other : CardFixture::Others()) {
        const FxhostRun run =
            RunFxhost({"delete", card.card(), media[0].relative, other.relative}, card.place());
        EXPECT_EQ(run.exitCode, 2) << other.relative << ": " << run.out << run.err;
        EXPECT_NE(run.err.find("is not a media item"), std::string::npos) << run.err;
        EXPECT_TRUE(fs::exists(card.cardPath() / other.relative)) << other.relative;
        EXPECT_TRUE(fs::exists(card.cardPath() / media[0].relative)) << other.relative;
    }
}

// The card belongs to an unprivileged user whose one folder takes no deletion: as root every
// deletion succeeds.
TEST(FxhostDelete, AFailedDeletionIsSaidInPlainWordsOnStderr) {
    if (const std::string why = WhyFxhostCannotRunAs(kNobody); !why.empty())
        GTEST_SKIP() << why;
    CardFixture card;
    // The work folder keeps its owner, so the unprivileged user needs read and search permission
    // there to reach the card.
    fs::permissions(card.work(),
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    for (const auto& entry : fs::recursive_directory_iterator(card.cardPath()))
        lchown(entry.path().c_str(), kNobody, kNobody);
    // The iterator yields what lies below the card's root but not the root itself, which needs its
    // own change of owner.
    lchown(card.card().c_str(), kNobody, kNobody);
    const auto& media = CardFixture::Media();  // [0] in DCIM/100TEST, [2] in DCIM/101TEST
    const fs::path locked = (card.cardPath() / media[0].relative).parent_path();
    // Removing a file takes write permission on its folder, not on the file. With read and search
    // left, the item can still be listed and matched, and only its deletion fails.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    FxhostPlace place = card.place();
    place.user = kNobody;
    // The item that cannot go is named first, so the second one's deletion shows that the run
    // carries on after a failure.
    const std::vector<std::string> arguments = {"delete", card.card(), media[0].relative,
                                                media[2].relative};
    const std::string lockedFile = (card.cardPath() / media[0].relative).string();

    const FxhostRun text = RunFxhost(arguments, place);
    EXPECT_EQ(text.exitCode, 1) << text.out << text.err;
    EXPECT_NE(text.err.find("cannot delete " + lockedFile +
                            ": permission denied in its folder on the card"),
              std::string::npos)
        << text.err;
    EXPECT_EQ(text.err.find("FX_E_"), std::string::npos) << "no bare codes: " << text.err;
    EXPECT_EQ(text.out.find(lockedFile), std::string::npos) << "failures go to stderr";
    EXPECT_NE(text.out.find("1 deleted, 1 failed"), std::string::npos) << text.out;
    EXPECT_TRUE(fs::exists(lockedFile));
    EXPECT_FALSE(fs::exists(card.cardPath() / media[2].relative));

    // Scripts keep the file event, with the code and the cause.
    const auto json = RunFxhost({"delete", card.card(), media[0].relative, "--json"}, place);
    EXPECT_EQ(json.exitCode, 1) << json.out << json.err;
    // With --json the failure is told in the file event alone, and stderr stays empty.
    EXPECT_EQ(json.err, "");
    const auto lines = json.JsonLines();
    ASSERT_EQ(lines.size(), 2u) << json.out;
    EXPECT_EQ(lines[0]["event"], "file");
    EXPECT_EQ(lines[0]["status"], "failed");
    EXPECT_EQ(lines[0]["path"], lockedFile);
    EXPECT_EQ(lines[0]["code"], "FX_E_ACCESS");
    EXPECT_EQ(lines[0]["cause"], "permission denied in its folder on the card");
    EXPECT_EQ(lines[1]["failed"], 1);
}

// Two card files whose names show alike: a name cannot say which is meant, so neither goes;
// a name that is not valid UTF-8 but shows as no other file's is deleted like any other.
TEST(FxhostDelete, RefusesANameThatSeveralCardFilesShowAs) {
    // The byte 0xFF never occurs in valid UTF-8. The escape ends at the dot, which is not a hex
    // digit.
    const std::string bad = "DCIM/100TEST/BAD\xFF.JPG";
    for (const bool twin : {true, false}) {
        SCOPED_TRACE(twin ? "with a twin" : "alone");
        CardFixture card;
        card.AddFile(bad, "not UTF-8", 1718446000);
        if (twin)
            card.AddFile("DCIM/100TEST/BAD.JPG", "valid twin", 1718446100);
        const FxhostRun run =
            RunFxhost({"delete", card.card(), "DCIM/100TEST/BAD.JPG"}, card.place());
        EXPECT_EQ(run.exitCode, twin ? 2 : 0) << run.out << run.err;
        // Alone, the file is deleted although the argument does not hold its raw byte; with a twin
        // it must stay.
        EXPECT_EQ(fs::exists(card.cardPath() / bad), twin);
        if (!twin)
            continue;
        EXPECT_TRUE(fs::exists(card.cardPath() / "DCIM/100TEST/BAD.JPG"));
        EXPECT_NE(run.err.find("names 2 files of the card"), std::string::npos) << run.err;
        // The message writes the raw byte as the four characters \xff, so that the reader can tell
        // the two files apart.
        EXPECT_NE(run.err.find("DCIM/100TEST/BAD\\xff.JPG"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("nothing was deleted"), std::string::npos) << run.err;
    }
}

}  // namespace
