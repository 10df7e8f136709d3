// fxhost's backups onto a stick that drops what is written beyond its real capacity (as
// counterfeit sticks do), exFAT through the FUSE driver on a loop device: the backup is read
// back from the device, not from the caches that would echo it, so a file the stick lost has
// no backup and keeps its original under --delete-after.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/host/card_fixture.h"
#include "tests/host/import_json.h"
#include "tests/reliability/lossy_stick.h"

namespace fs = std::filesystem;

namespace {

class LossyBackupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const std::string missing = stick_.Missing(); !missing.empty())
            GTEST_SKIP() << missing;
        ASSERT_TRUE(stick_.Mount(work_, stickPath_.string()));
    }
    void TearDown() override {
        stick_.Unmount();
        std::error_code ignored;
        fs::remove_all(work_, ignored);
    }

    fs::path work_ = MakeVolumeWorkDir();
    LossyStick stick_{LOSSY_DISK_PROGRAM};
    fs::path stickPath_ = work_ / "stick";
};

TEST_F(LossyBackupTest, AFileTheStickLostKeepsItsOriginal) {
    CardFixture card;
    // Within the real capacity the backup holds; most of the clip lands beyond it.
    const std::string small = PatternBytes(1 << 20, 11);
    const std::string clip = PatternBytes(std::size_t{24} << 20, 12);
    card.AddFile("DCIM/100TEST/IMG_0100.JPG", small, 1718446000);
    card.AddFile("DCIM/100TEST/CLIP.MOV", clip, 1718446100);
    const fs::path dest = card.Dest();
    const FxhostRun run =
        RunFxhost({"import", card.card(), dest.string(), "--json", "--no-history", "--formats",
                   "jpg,mov", "--delete-after", "--backup", stickPath_.string()},
                  card.place());
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    const auto lost = FileEvent(run, "DCIM/100TEST/CLIP.MOV");
    EXPECT_EQ(lost["status"], "failed") << lost;
    EXPECT_EQ(lost["backups"][0]["status"], "failed") << lost;
    EXPECT_EQ(ReadFile(card.cardPath() / "DCIM/100TEST/CLIP.MOV"), clip) << "the original stays";
    EXPECT_EQ(ReadFile(dest / "DCIM/100TEST/CLIP.MOV"), clip) << "the first copy is in place";
    EXPECT_FALSE(fs::exists(stickPath_ / "DCIM/100TEST/CLIP.MOV")) << "no backup claimed";
    // The one the stick holds is moved: the check keeps what is unsafe, not everything.
    EXPECT_EQ(FileEvent(run, "DCIM/100TEST/IMG_0100.JPG")["original"], "removed") << run.out;
    EXPECT_FALSE(fs::exists(card.cardPath() / "DCIM/100TEST/IMG_0100.JPG"));
    EXPECT_EQ(ReadFile(stickPath_ / "DCIM/100TEST/IMG_0100.JPG"), small);
}

}  // namespace
