// Faults on a real exFAT card, whose mount table is the live one, so a pulled card really
// leaves it: each fault ends in a clean answer, and afterwards every file is still on the
// card unless it was copied completely.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/reliability/card_fixture.h"
#include "tests/reliability/faulty_file_system.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

using CardFaultTest = CardTest;

TEST_P(CardFaultTest, CardPulledBeforeCreateSourceIsNotFound) {
    const auto sources = host_->Sources();
    ASSERT_EQ(sources.size(), 1u);
    // The path was taken from a list made while the card was in, so Open gets a path that was good
    // a moment ago and must notice the loss itself.
    card_->Pull();
    FxResult opened;
    const auto source = host_->Open(sources[0].path, opened);
    EXPECT_EQ(opened, FX_E_NOTFOUND);
    EXPECT_EQ(source.get(), nullptr);
    ExpectCardHoldsAllBut({});
}

TEST_P(CardFaultTest, DeadMountLeftInTheTableIsNoSourceAndListsNothing) {
    FxResult opened;
    auto source = host_->Open(card_->mountPoint(), opened);
    ASSERT_EQ(opened, FX_OK);
    // Unlike a pull, this leaves the mount in the table, so finding the entry there is not enough:
    // the mount has to answer too.
    card_->KillDriver();

    EXPECT_TRUE(host_->Sources().empty());
    EXPECT_EQ(host_->Open(card_->mountPoint(), opened).get(), nullptr);
    EXPECT_EQ(opened, FX_E_NOTFOUND);
    // A source opened before the card died lists nothing, and says so cleanly.
    EXPECT_TRUE(host_->List(source.get()).empty());
    ExpectCardHoldsAllBut({});
}

TEST_P(CardFaultTest, CardPulledBeforeAcquireIsNotFoundWithoutProgress) {
    TempDir destination;
    FxResult opened;
    auto source = host_->Open(card_->mountPoint(), opened);
    ASSERT_EQ(opened, FX_OK);
    const auto items = host_->List(source.get());
    ASSERT_FALSE(items.empty());
    card_->Pull();

    // A pulled card must give the same answer for a copy and a move. No progress is reported here,
    // whereas the failed copies in the tests below report one call, so the callback's count tells
    // the two kinds of failure apart.
    for (const bool deleteAfter : {false, true}) {
        for (const auto& item : items) {
            const auto outcome = AcquireItem(
                item.item.get(), (destination.path() / item.name).string(), deleteAfter);
            EXPECT_EQ(outcome.result, FX_E_NOTFOUND) << item.absName;
            EXPECT_EQ(outcome.progressCalls, 0);
        }
    }
    EXPECT_TRUE(fs::is_empty(destination.path()));
    ExpectCardHoldsAllBut({});
}

TEST_P(CardFaultTest, CardPulledDuringListingEndsTheWalkCleanly) {
    // Counted before the pull, as the baseline that shows the listing was cut short.
    const size_t onCard = FindMediaFiles(card_->mountPoint()).size();
    FaultyFileSystem files;
    // The pull happens inside the walk, after six entries, so the hook has to be set before List
    // starts it.
    files.AfterEntries(6, [this] { card_->Pull(); });
    FxResult opened;
    auto source = host_->Open(card_->mountPoint(), opened);
    ASSERT_EQ(opened, FX_OK);

    // What was kept before the card left is handed out; each item still answers.
    const auto items = host_->List(source.get());
    EXPECT_LT(items.size(), onCard);
    for (const auto& item : items) {
        EXPECT_FALSE(item.name.empty());
        // A prefix test; the added slash keeps a sibling such as card2 from passing for card.
        EXPECT_EQ(item.absName.rfind(card_->mountPoint() + "/", 0), 0u) << item.absName;
        EXPECT_EQ(item.size, 0u) << "the card is gone: " << item.absName;
    }
    ExpectCardHoldsAllBut({});
}

TEST_P(CardFaultTest, DestinationFolderRemovedBeforeTheCopyFailsAndLeavesNothing) {
    TempDir destination;
    FxResult opened;
    auto source = host_->Open(card_->mountPoint(), opened);
    ASSERT_EQ(opened, FX_OK);
    const auto items = host_->List(source.get());
    ASSERT_FALSE(items.empty());

    FaultyFileSystem files;
    // The folder exists when Acquire is called and vanishes just before the copy, so an earlier
    // check of the destination cannot catch it.
    files.BeforeCopy(
        [](const std::string& target) { fs::remove_all(fs::path(target).parent_path()); });
    for (const bool deleteAfter : {false, true}) {
        // The hook deletes the target's folder in each round, so each makes a fresh one.
        const auto folder = destination.MakeDir(deleteAfter ? "moved" : "copied");
        const auto target = folder / items[0].name;
        const auto outcome = AcquireItem(items[0].item.get(), target.string(), deleteAfter);
        EXPECT_EQ(outcome.result, FX_E_FAIL);
        EXPECT_EQ(outcome.progressCalls, 1);
        EXPECT_FALSE(fs::exists(folder));
    }
    EXPECT_TRUE(fs::is_empty(destination.path()));
    ExpectCardHoldsAllBut({});
}

TEST_P(CardFaultTest, FullDestinationCardFailsAndLeavesNothingThere) {
    FxResult opened;
    auto source = host_->Open(card_->mountPoint(), opened);
    ASSERT_EQ(opened, FX_OK);
    const auto items = host_->List(source.get());
    // The shift binds tighter than the comparison, so this asks for a size above 2 MiB. The
    // destination has 9 MiB with 7 filled, leaving less than 2 MiB after the file system's own
    // tables, too little for such a file.
    const auto big = std::find_if(items.begin(), items.end(),
                                  [](const ItemInfo& item) { return item.size > 2u << 20; });
    ASSERT_NE(big, items.end());

    // A second, small FAT card as destination, filled until less than the file is free.
    RealCard full(RealCard::Kind::Fat, "FULLCARD", {{"FILL.BIN", 7u << 20}}, 9u << 20);
    ASSERT_TRUE(full.ready());
    // Checks the arithmetic on the real volume: with enough room the copy could succeed and the
    // test would show nothing.
    ASSERT_LT(fs::space(full.mountPoint()).available, big->size);
    for (const bool deleteAfter : {false, true}) {
        const auto target = fs::path(full.mountPoint()) / big->name;
        const auto outcome = AcquireItem(big->item.get(), target.string(), deleteAfter);
        EXPECT_EQ(outcome.result, FX_E_FAIL);
        EXPECT_EQ(outcome.progressCalls, 1);
        // Only the filler (and fusefat's label entry) remain: no partial copy, no temporary.
        for (const auto& entry : fs::directory_iterator(full.mountPoint()))
            EXPECT_TRUE(entry.path().filename() == "FILL.BIN" ||
                        entry.path().filename() == "FULLCARD")
                << entry.path();
    }
    ExpectCardHoldsAllBut({});
}

TEST_P(CardFaultTest, WriteProtectedCardRefusesDeletionAndKeepsTheCopy) {
    TempDir destination;
    FxResult opened;
    auto source = host_->Open(card_->mountPoint(), opened);
    ASSERT_EQ(opened, FX_OK);
    const auto before = host_->List(source.get());
    ASSERT_FALSE(before.empty());
    // The items in before were listed from the first mount; remounting makes them stale, while the
    // source object stays usable for a new listing.
    card_->Unmount();
    ASSERT_TRUE(card_->Remount(/*readOnly=*/true));

    // Put back, the card's files are not provably the ones listed before: nothing is copied.
    const auto stale =
        AcquireItem(before[0].item.get(), (destination.path() / "stale").string(), true);
    EXPECT_EQ(stale.result, FX_E_NOTFOUND);
    const auto items = host_->List(source.get());
    ASSERT_EQ(items.size(), before.size());
    // The refused Delete leaves the file in place and the item usable, so the same item can be
    // moved next.
    EXPECT_EQ(items[0].item->Delete(), FX_E_ACCESS);
    const auto target = destination.path() / items[0].name;
    const auto outcome = AcquireItem(items[0].item.get(), target.string(), true);
    // The move reports the refused removal although its copy is complete, so this result does not
    // mean that the destination is empty.
    EXPECT_EQ(outcome.result, FX_E_ACCESS);
    EXPECT_EQ(outcome.progressCalls, 1);
    EXPECT_TRUE(HoldsContentsOf(target, FileAt(RelativeToCard(items[0].absName))));
    ExpectCardHoldsAllBut({});
}

INSTANTIATE_TEST_SUITE_P(RealCards, CardFaultTest, ::testing::Values(RealCard::Kind::Exfat),
                         KindName);
