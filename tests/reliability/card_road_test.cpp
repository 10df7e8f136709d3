// The whole road on real FAT and exFAT cards: found as a source, opened, listed exactly as
// find(1) lists it, every item copied byte for byte, and deletion removing only its item.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/reliability/card_fixture.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

unsigned TypeFor(const std::string& name) {
    const std::string extension = name.substr(name.rfind('.') + 1);
    if (extension == "CR2")
        return kRawType;
    return extension == "MTS" ? kVideoType : kPhotoType;
}

long long ModificationSeconds(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mtime;
}

}  // namespace

using CardRoadTest = CardTest;

TEST_P(CardRoadTest, IsTheOneSourceAndNamedByItsLabel) {
    const auto sources = host_->Sources();
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0].path, card_->mountPoint());
    EXPECT_EQ(sources[0].name, card_->label());
    EXPECT_EQ(sources[0].displayName, card_->label());
    FxResult opened;
    EXPECT_NE(host_->Open(sources[0].path, opened).get(), nullptr);
    EXPECT_EQ(opened, FX_OK);
}

TEST_P(CardRoadTest, ListsWhatFindLists) {
    FxResult opened;
    auto source = host_->Open(card_->mountPoint(), opened);
    ASSERT_EQ(opened, FX_OK);
    const auto items = host_->List(source.get());

    // Same files, same order: both walk in directory order, each folder before its contents.
    std::vector<std::string> listed;
    for (const auto& item : items) {
        const std::string relative = RelativeToCard(item.absName);
        listed.push_back(relative);
        EXPECT_EQ(item.name, fs::path(relative).filename().string());
        EXPECT_EQ(item.size, FileAt(relative).size) << relative;
        EXPECT_EQ(item.type, TypeFor(item.name)) << relative;
        EXPECT_EQ(item.time, ModificationSeconds(item.absName)) << relative;
    }
    EXPECT_EQ(listed, FindMediaFiles(card_->mountPoint()));
}

TEST_P(CardRoadTest, AcquiresEveryItemByteForByte) {
    TempDir destination;
    FxResult opened;
    auto source = host_->Open(card_->mountPoint(), opened);
    ASSERT_EQ(opened, FX_OK);
    const auto items = host_->List(source.get());
    ASSERT_FALSE(items.empty());

    int index = 0;
    for (const auto& item : items) {
        // Numbered: a name of 766 bytes from exFAT would not fit the destination's file system.
        const auto target = destination.path() /
                            (std::to_string(index++) + fs::path(item.name).extension().string());
        const auto outcome = AcquireItem(item.item.get(), target.string(), false);
        EXPECT_EQ(outcome.result, FX_OK) << item.absName;
        EXPECT_EQ(outcome.progressCalls, 1);
        EXPECT_TRUE(HoldsContentsOf(target, FileAt(RelativeToCard(item.absName)))) << item.absName;
    }
    // The card itself as destination: its driver's own way of creating files is used.
    const auto onCard = fs::path(card_->mountPoint()) / "DCIM" / "copy of first.jpg";
    EXPECT_EQ(AcquireItem(items[0].item.get(), onCard.string(), false).result, FX_OK);
    EXPECT_TRUE(HoldsContentsOf(onCard, FileAt(RelativeToCard(items[0].absName))));
    fs::remove(onCard);
    ExpectCardHoldsAllBut({});
}

TEST_P(CardRoadTest, DeleteAndDeleteAfterRemoveOnlyTheirOwnItem) {
    TempDir destination;
    FxResult opened;
    auto source = host_->Open(card_->mountPoint(), opened);
    ASSERT_EQ(opened, FX_OK);
    const auto items = host_->List(source.get());
    ASSERT_GE(items.size(), 2u);
    const std::string deleted = RelativeToCard(items[0].absName);
    const std::string moved = RelativeToCard(items[1].absName);

    // Delete removes the file from the card.
    EXPECT_EQ(items[0].item->Delete(), FX_OK);
    EXPECT_FALSE(fs::exists(items[0].absName));

    // Acquire with deleteAfter: a complete copy first, then the original goes.
    const auto target = destination.path() / items[1].name;
    const auto outcome = AcquireItem(items[1].item.get(), target.string(), true);
    EXPECT_EQ(outcome.result, FX_OK);
    EXPECT_EQ(outcome.progressCalls, 1);
    EXPECT_TRUE(HoldsContentsOf(target, FileAt(moved)));
    EXPECT_FALSE(fs::exists(items[1].absName));

    // Gone items answer as gone; everything else is untouched on the medium.
    EXPECT_EQ(items[0].item->Delete(), FX_E_ACCESS);
    EXPECT_EQ(AcquireItem(items[1].item.get(), target.string() + ".again", false).result,
              FX_E_NOTFOUND);
    ExpectCardHoldsAllBut({deleted, moved});
}

INSTANTIATE_TEST_SUITE_P(RealCards, CardRoadTest,
                         ::testing::Values(RealCard::Kind::Exfat, RealCard::Kind::Fat), KindName);
