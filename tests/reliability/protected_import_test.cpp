// Photos the camera protected, on a real exFAT card, through the built fxhost: an import with
// --delete-after copies them and keeps each original with its cause, and fxhost delete keeps
// them too. The FUSE driver here shows no attribute, so the card is mounted with fmask=0222,
// which gives every file the mode the kernel's drivers give a protected one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/card/sysroot_writer.h"
#include "tests/host/fxhost_runner.h"
#include "tests/host/import_json.h"
#include "tests/reliability/real_volume.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

TEST(FxhostProtectedPhotos, StayOnTheCardWithTheirCause) {
    if (const std::string missing = RealVolumesMissing(); !missing.empty())
        GTEST_SKIP() << "real volumes cannot be made here: " << missing;
    const std::vector<CardFile> tree = {{"DCIM/100CANON/IMG_0001.JPG", 70000},
                                        {"DCIM/100CANON/IMG_0002.JPG", 90000}};
    RealCard card(RealCard::Kind::Exfat, "PROTECT", tree);
    ASSERT_TRUE(card.ready());
    card.Unmount();
    ASSERT_TRUE(card.Remount(false, "fmask=0222"));
    TempDir work;
    WriteSystemRoot(work.path() / "sysroot", {{.mountPoint = card.mountPoint(),
                                               .disk = "sdz",
                                               .partition = "sdz1",
                                               .label = "PROTECT"}});
    const FxhostPlace place{work.path() / "sysroot", work.path()};
    const fs::path dest = work.path() / "dest";

    const FxhostRun run = RunFxhost(
        {"import", card.mountPoint(), dest.string(), "--json", "--no-history", "--delete-after"},
        place);
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    for (const CardFile& file : tree) {
        const auto event = FileEvent(run, file.path);
        EXPECT_EQ(event["status"], "copied") << event;
        EXPECT_EQ(event["keptCause"], "protected on the camera") << event;
        EXPECT_TRUE(HoldsContentsOf(fs::path(card.mountPoint()) / file.path, file)) << file.path;
        EXPECT_TRUE(HoldsContentsOf(dest / file.path, file)) << file.path;
    }

    const FxhostRun deletion = RunFxhost({"delete", card.mountPoint(), tree[0].path}, place);
    EXPECT_EQ(deletion.exitCode, 1) << deletion.out << deletion.err;
    EXPECT_NE(deletion.err.find("protected on the camera"), std::string::npos) << deletion.err;
    EXPECT_TRUE(fs::exists(fs::path(card.mountPoint()) / tree[0].path));
}

}  // namespace
