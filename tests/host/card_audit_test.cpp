// A card the library could not read completely is never reported as done: fxhost walks it
// itself and names what it could not read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>

#include "tests/host/card_fixture.h"
#include "tests/host/import_json.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;
constexpr const char* kLocked = "DCIM/101TEST";

// The card and the destination belong to an unprivileged user, who cannot open one folder:
// as root every folder opens.
struct LockedFolderCard {
    CardFixture card;
    fs::path dest = card.Dest();

    explicit LockedFolderCard(const std::string& locked = kLocked) {
        fs::permissions(card.work(), fs::perms::owner_all | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read |
                                         fs::perms::others_exec);
        for (const auto& entry : fs::recursive_directory_iterator(card.cardPath()))
            lchown(entry.path().c_str(), kNobody, kNobody);
        lchown(card.card().c_str(), kNobody, kNobody);
        lchown(dest.c_str(), kNobody, kNobody);
        fs::permissions(card.cardPath() / locked, fs::perms::none);
    }

    FxhostPlace place() const {
        FxhostPlace place = card.place();
        place.user = kNobody;
        return place;
    }
};

TEST(FxhostCardAudit, AnUnreadableFolderIsNamedAndTheRunFails) {
    if (const std::string why = WhyFxhostCannotRunAs(kNobody); !why.empty())
        GTEST_SKIP() << why;
    LockedFolderCard locked;
    const FxhostRun run = RunFxhost(
        {"import", locked.card.card(), locked.dest.string(), "--no-history"}, locked.place());
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.err.find(std::string(kLocked) + ": permission denied"), std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("card not completely read: 1 folder unreadable"), std::string::npos)
        << run.out;
    // What could be read was imported.
    EXPECT_NE(run.out.find("2 copied"), std::string::npos) << run.out;
}

TEST(FxhostCardAudit, DeleteAfterKeepsEveryOriginalOfACardNotCompletelyRead) {
    if (const std::string why = WhyFxhostCannotRunAs(kNobody); !why.empty())
        GTEST_SKIP() << why;
    LockedFolderCard locked;
    const FxhostRun run = RunFxhost({"import", locked.card.card(), locked.dest.string(),
                                     "--no-history", "--delete-after", "--json"},
                                    locked.place());
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    const auto summary = Summary(run);
    EXPECT_EQ(summary["cardComplete"], false);
    EXPECT_EQ(summary["unreadableFolders"], 1);
    EXPECT_EQ(summary["copied"], 2);
    EXPECT_EQ(summary["removed"], 0);
    EXPECT_EQ(summary["originalsKept"], 2);
    for (const auto& file : CardFixture::Media()) {
        if (file.relative.starts_with(kLocked))
            continue;
        EXPECT_TRUE(fs::exists(locked.card.cardPath() / file.relative)) << file.relative;
        EXPECT_EQ(ReadFile(locked.dest / file.relative), file.contents) << file.relative;
        EXPECT_EQ(FileEvent(run, file.relative)["keptCause"], "the card was not completely read");
    }
    const auto lines = run.JsonLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front()["event"], "audit") << "the walk comes before any file";
    EXPECT_EQ(lines.front()["unreadable"][0]["folder"], kLocked);
}

TEST(FxhostCardAudit, AFileThatCannotBeReadFailsWithThatCauseAloneAndTheRunGoesOn) {
    if (const std::string why = WhyFxhostCannotRunAs(kNobody); !why.empty())
        GTEST_SKIP() << why;
    const std::string locked = CardFixture::Media()[1].relative;
    LockedFolderCard card(locked);
    const FxhostRun run =
        RunFxhost({"import", card.card.card(), card.dest.string(), "--no-history"}, card.place());
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(
        run.err.find("failed  " + locked + ": cannot read the file on the card: permission denied"),
        std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("2 copied"), std::string::npos) << "a cause of one file only" << run.out;
}

// A name that is not valid UTF-8 is listed without its invalid bytes: the card was read
// completely, whether or not a file of the valid name stands beside it. Alone, such a file (or
// a file in such a folder) imports and moves like any other; beside a twin of its shown name
// both are copied, each with its own bytes, and both originals stay: no name tells them apart.
TEST(FxhostCardAudit, ANameThatIsNotUtf8IsListedUnderItsShownText) {
    struct Case {
        std::string bad;
        std::string twin;  // empty: none
        std::string shownFolder;
    };
    const Case cases[] = {
        {"DCIM/100TEST/BAD\xFF.JPG", "", "DCIM/100TEST"},
        {"DCIM/100TEST/BAD\xFF.JPG", "DCIM/100TEST/BAD.JPG", "DCIM/100TEST"},
        {"DCIM/10\xFFTEST/BAD.JPG", "", "DCIM/10TEST"},
        {"DCIM/10\xFFTEST/BAD.JPG", "DCIM/10TEST/BAD.JPG", "DCIM/10TEST"},
        // The extension shows only once the invalid byte is dropped.
        {"DCIM/100TEST/BAD.JPG\xFF", "", "DCIM/100TEST"},
        {"DCIM/100TEST/BAD.JPG\xFF", "DCIM/100TEST/BAD.JPG", "DCIM/100TEST"},
    };
    for (const Case& row : cases) {
        const bool twin = !row.twin.empty();
        CardFixture card;
        card.AddFile(row.bad, "not UTF-8", 1718446000);
        if (twin)
            card.AddFile(row.twin, "valid twin", 1718446100);
        const fs::path dest = card.Dest();
        SCOPED_TRACE(row.bad + (twin ? " with a twin" : ""));
        // A dry run foresees what the run does with the originals.
        const FxhostRun dry = RunFxhost(
            {"import", card.card(), dest.string(), "--no-history", "--delete-after", "--dry-run"},
            card.place());
        EXPECT_EQ(dry.out.find("original kept (another file on the card shows the same name)") !=
                      std::string::npos,
                  twin)
            << dry.out;
        const FxhostRun run = RunFxhost(
            {"import", card.card(), dest.string(), "--no-history", "--delete-after"}, card.place());
        EXPECT_EQ(run.exitCode, twin ? 1 : 0) << run.out << run.err;
        EXPECT_EQ(run.err.find("not listed"), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("not completely read"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("its name on the card is not valid UTF-8"), std::string::npos)
            << run.out;
        EXPECT_EQ(fs::exists(card.cardPath() / row.bad), twin) << run.out;
        if (twin) {
            EXPECT_TRUE(fs::exists(card.cardPath() / row.twin));
            EXPECT_NE(run.out.find("original kept (another file on the card shows the same name)"),
                      std::string::npos)
                << run.out;
        }
        std::multiset<std::string> copies;
        for (const auto& entry : fs::directory_iterator(dest / row.shownFolder))
            copies.insert(ReadFile(entry.path()));
        EXPECT_EQ(copies.count("not UTF-8"), 1u);
        EXPECT_EQ(copies.count("valid twin"), twin ? 1u : 0u);
    }
}

// A twin of one size and time that arrives after its sibling was imported: neither the history
// nor what stands at the destination can tell the two apart by name, size and time, so the
// newcomer is copied with its own bytes rather than taken for imported.
TEST(FxhostCardAudit, ATwinOfOneSizeAndTimeIsNeverTakenForItsSibling) {
    for (const bool history : {true, false}) {
        SCOPED_TRACE(history ? "with the history" : "without it");
        CardFixture card;
        const fs::path dest = card.Dest();
        const std::vector<std::string> import = {"import", card.card(), dest.string(),
                                                 history ? "--history" : "--no-history",
                                                 (card.work() / "history.sqlite").string()};
        card.AddFile("DCIM/100TEST/BAD\xFF.JPG", "first twin", 1718446000);
        std::vector<std::string> first = import;
        if (!history)
            first.pop_back();
        EXPECT_EQ(RunFxhost(first, card.place()).exitCode, 0);
        card.AddFile("DCIM/100TEST/BAD.JPG", "other twin", 1718446000);
        const FxhostRun second = RunFxhost(first, card.place());
        EXPECT_EQ(second.exitCode, 0) << second.out << second.err;
        std::multiset<std::string> copies;
        for (const auto& entry : fs::directory_iterator(dest / "DCIM/100TEST"))
            copies.insert(ReadFile(entry.path()));
        // The first may be copied again: nothing proves the copy there is its own.
        EXPECT_GE(copies.count("first twin"), 1u) << second.out;
        EXPECT_EQ(copies.count("other twin"), 1u) << second.out;
    }
}

}  // namespace
