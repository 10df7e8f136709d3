// Photos protected on a real exFAT card are kept by Delete and by a move, which keeps its copy.
// The kernel's exfat driver shows the read-only attribute as a mode without write bits; the
// FUSE driver here shows no attribute, so the card mounted with fmask=0222 gives every file
// that mode. Mounted without it, the same photos go.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/media_transfer/transfer_fixture.h"
#include "tests/reliability/card_tree.h"
#include "tests/reliability/real_volume.h"

namespace fs = std::filesystem;

namespace {

struct CardMount {
    const char* label;
    const char* options;
    bool protects;
};

void PrintTo(const CardMount& mount, std::ostream* out) {
    *out << mount.label;
}

const CardMount kMounts[] = {
    {"files_without_write_bits", "fmask=0222", true},
    {"writable_files", "", false},
};

class ProtectedCardTest : public TransferTest, public ::testing::WithParamInterface<CardMount> {
  protected:
    void SetUp() override {
        TransferTest::SetUp();
        if (const std::string missing = RealVolumesMissing(); !missing.empty())
            GTEST_SKIP() << "real volumes cannot be made here: " << missing;
    }
};

INSTANTIATE_TEST_SUITE_P(Mounts, ProtectedCardTest, ::testing::ValuesIn(kMounts),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_P(ProtectedCardTest, ProtectedPhotosStayOnTheCard) {
    const std::vector<CardFile> tree = {{"DCIM/100CANON/IMG_0001.JPG", 70000},
                                        {"DCIM/100CANON/IMG_0002.JPG", 90000}};
    RealCard card(RealCard::Kind::Exfat, "PROTECT", tree);
    ASSERT_TRUE(card.ready());
    card.Unmount();
    ASSERT_TRUE(card.Remount(false, GetParam().options));
    const std::string folder = card.mountPoint() + "/DCIM/100CANON";
    struct stat status {};
    ASSERT_EQ(stat((folder + "/IMG_0001.JPG").c_str(), &status), 0);
    ASSERT_EQ((status.st_mode & 0222) == 0, GetParam().protects) << "the mount shows other modes";
    dir_.MakeDir("pictures");

    const FxResult expected = GetParam().protects ? FX_E_ACCESS : FX_OK;
    EXPECT_EQ(MakeItem(folder, "IMG_0001.JPG")->Delete(), expected);
    EXPECT_EQ(AcquireTo(*MakeItem(folder, "IMG_0002.JPG"), Path("pictures/IMG_0002.JPG"), true),
              expected);

    EXPECT_TRUE(HoldsContentsOf(Path("pictures/IMG_0002.JPG"), tree[1]));
    for (const CardFile& file : tree) {
        const fs::path onCard = fs::path(card.mountPoint()) / file.path;
        if (GetParam().protects)
            EXPECT_TRUE(HoldsContentsOf(onCard, file)) << file.path;
        else
            EXPECT_FALSE(fs::exists(onCard)) << file.path;
    }
    EXPECT_EQ(log_.lines.size(), GetParam().protects ? 2u : 0u);
}

}  // namespace
