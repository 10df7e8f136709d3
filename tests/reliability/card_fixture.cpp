/*
 * Puts a mounted card in front of the plug-in for each test and checks the card's contents
 * afterwards. SetUp completes `tree_` before the card is made from it, then builds the root inside
 * the card's work folder and the host last, so destruction, which runs in reverse order of
 * declaration, ends with the card. `files_` tells what a listed file should hold, and
 * ExpectCardHoldsAllBut compares the whole tree with a newly mounted card.
 */
#include "tests/reliability/card_fixture.h"

#include <algorithm>

namespace {

// The fixture's names for the FAT card's disk and partition.
constexpr const char* kFatDisk = "sdu";
constexpr const char* kFatPartition = "sdu1";

}  // namespace

void CardTest::SetUp() {
    // Leaves before anything is made: GTEST_SKIP returns from SetUp and the test body does not
    // run, so no test meets the null pointers.
    if (const std::string missing = RealVolumesMissing(); !missing.empty())
        GTEST_SKIP() << "real volumes cannot be made here: " << missing;
    const bool exfat = GetParam() == RealCard::Kind::Exfat;
    if (exfat) {
        const auto extra = ExfatOnlyFiles();
        tree_.insert(tree_.end(), extra.begin(), extra.end());
    }
    card_ = std::make_unique<RealCard>(GetParam(), exfat ? "EXCARD" : "FATCARD", tree_);
    ASSERT_TRUE(card_->ready());
    root_ = std::make_unique<FixtureRoot>(card_->workDir() / "root");
    if (exfat) {
        root_->UseLiveMountTable();
        root_->fixture().AddDisk(card_->loop()->name(), DiskKind::Removable);
        root_->LinkDeviceNode(card_->loop()->name(), card_->loop()->path());
    } else {
        auto& fixture = root_->fixture();
        fixture.AddDisk(kFatDisk, DiskKind::Removable, {kFatPartition});
        fixture.AddMount(std::string("/dev/") + kFatPartition, "vfat", card_->mountPoint());
        fixture.AddLabelLink(card_->label(), kFatPartition);
    }
    for (const auto& file : tree_) files_.emplace(file.path, file);
    host_ = std::make_unique<TestHost>();
}

const CardFile& CardTest::FileAt(const std::string& relative) const {
    // Static, because the caller gets a reference that must outlive this call.
    static const CardFile kNotOnCard{"", 0};
    const auto found = files_.find(relative);
    if (found != files_.end())
        return found->second;
    ADD_FAILURE() << "not a file of the card's tree: " << relative;
    return kNotOnCard;
}

std::string CardTest::RelativeToCard(const std::string& absName) const {
    // The slash keeps a sibling such as /m/card2 from passing for /m/card; /m/card/DCIM/a.jpg
    // gives DCIM/a.jpg.
    const std::string prefix = card_->mountPoint() + "/";
    EXPECT_EQ(absName.compare(0, prefix.size(), prefix), 0) << absName;
    return absName.substr(prefix.size());
}

void CardTest::ExpectCardHoldsAllBut(const std::vector<std::string>& gone,
                                     const std::vector<std::string>& changed) {
    card_->Unmount();
    ASSERT_TRUE(card_->Remount());
    for (const auto& file : tree_) {
        const auto path = std::filesystem::path(card_->mountPoint()) / file.path;
        const bool removed = std::find(gone.begin(), gone.end(), file.path) != gone.end();
        // Tested before `removed`, so a path in both lists need only exist.
        if (std::find(changed.begin(), changed.end(), file.path) != changed.end())
            EXPECT_TRUE(std::filesystem::exists(path)) << "the changed file is gone: " << file.path;
        else if (removed)
            EXPECT_FALSE(std::filesystem::exists(path)) << file.path;
        else
            EXPECT_TRUE(HoldsContentsOf(path, file)) << "lost or damaged: " << file.path;
    }
}

std::string KindName(const ::testing::TestParamInfo<RealCard::Kind>& info) {
    return info.param == RealCard::Kind::Exfat ? "exfat" : "fat";
}
