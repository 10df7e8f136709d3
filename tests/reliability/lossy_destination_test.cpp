// A move onto exFAT served by the FUSE driver, on a block device that drops what is written
// beyond its real capacity (as counterfeit sticks do): the read-back must reach the device,
// not the device's page cache, so the copy fails and the original stays.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/linux/test_seams.h"
#include "platform/linux/tree_copy.h"
#include "platform/linux/unique_fd.h"
#include "tests/media_transfer/transfer_fixture.h"
#include "tests/reliability/lossy_stick.h"

namespace fs = std::filesystem;

namespace {

class LossyDestinationTest : public TransferTest, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        TransferTest::SetUp();
        CopySeam().refuseDeviceFlush = GetParam();
        if (const std::string missing = stick_.Missing(); !missing.empty())
            GTEST_SKIP() << missing;
        card_ = (work_ / "card").string();
        ASSERT_TRUE(stick_.Mount(work_, card_));
    }
    void TearDown() override {
        CopySeam() = CopyTestSeam{};
        stick_.Unmount();
        std::error_code ignored;
        fs::remove_all(work_, ignored);
    }

    fs::path work_ = MakeVolumeWorkDir();
    LossyStick stick_{LOSSY_DISK_PROGRAM};
    std::string card_;
};

INSTANTIATE_TEST_SUITE_P(Flush, LossyDestinationTest, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "fadvise" : "ioctl");
});

TEST_P(LossyDestinationTest, MoveWhoseDataTheDeviceDroppedFailsAndKeepsTheOriginal) {
    // Within the real capacity the move goes through: the check does not fail everything.
    const std::string small = dir_.WriteFile("source/IMG_0001.JPG", Contents(1 << 20, 1)).string();
    const auto smallItem = MakeItem(Path("source"), "IMG_0001.JPG");
    EXPECT_EQ(AcquireTo(*smallItem, card_ + "/IMG_0001.JPG", true), FX_OK);
    EXPECT_FALSE(Exists(small));

    // Most of this one lands beyond the real capacity and is lost.
    const std::string data = Contents(size_t{24} << 20, 2);
    const std::string large = dir_.WriteFile("source/CLIP.MOV", data).string();
    const auto largeItem = MakeItem(Path("source"), "CLIP.MOV");
    EXPECT_EQ(AcquireTo(*largeItem, card_ + "/CLIP.MOV", true), FX_E_FAIL);
    EXPECT_TRUE(ReadFile(large) == data) << "the original changed or is gone";
    EXPECT_FALSE(Exists(card_ + "/CLIP.MOV"));
}

// Whether a read-back can reach the medium: through the stick's device, whose cache this process
// may drop; not through the FUSE file under it, which has no device at all.
TEST_P(LossyDestinationTest, AReadBackReachesTheMediumOnlyWhereADeviceCacheCanBeDropped) {
    const UniqueFd stick(open(card_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const UniqueFd fileUnder(open((work_ / "disk-fs").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_TRUE(ReadBackReachesMedium(stick.get()));
    EXPECT_FALSE(ReadBackReachesMedium(fileUnder.get()));
    const UniqueFd local(open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_TRUE(ReadBackReachesMedium(local.get()));
}

}  // namespace
