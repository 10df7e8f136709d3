// What a user without rights to the card's device sees: udev's database tells the type and
// label that only reading the device would tell otherwise.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/child_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/sysroot_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/volumes/volume_core_fixture.h"

namespace {

namespace fs = std::filesystem;

// A device node only root may read, holding nothing recognisable.
void AddPrivateDevice(SysrootFixture& root, const std::string& name) {
    const fs::path device = root.root() / "dev" / name;
    std::ofstream(device) << std::string(4096, '\0');
    fs::permissions(device, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(UdevRecords, AnOrdinaryUserSeesCardsThatUdevDescribes) {
    if (geteuid() != 0)
        GTEST_SKIP() << "making a device that another user cannot read needs root";
    TempDir dir;
    fs::permissions(dir.path(),
                    fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
    SysrootFixture root(dir.path());
    root.AddDisk("sdb", DiskKind::Removable, {"sdb1", "sdb2", "sdb3"});
    // An exFAT card of a user-space driver, mounted where this user may not look.
    AddPrivateDevice(root, "sdb1");
    const std::string hidden = root.MakeMountFolder("alice");
    const std::string card = root.MakeMountFolder("alice/EXCARD");
    fs::permissions(hidden, fs::perms::owner_all);
    root.AddMount("/dev/sdb1", "fuseblk", card, 17);
    root.AddUdevEntry("8:17",
                      "S:disk/by-uuid/1234-ABCD\nE:ID_FS_UUID=1234-ABCD\n"
                      "E:ID_FS_TYPE=exfat\nE:ID_FS_LABEL=My_Card\n"
                      "E:ID_FS_LABEL_ENC=My\\x20Card\\xc3\\xa4\nG:systemd\n");
    // A FAT card whose label only udev's record holds.
    AddPrivateDevice(root, "sdb2");
    const std::string fat = root.MakeMountFolder("fat");
    root.AddMount("/dev/sdb2", "vfat", fat, 18);
    root.AddUdevEntry("8:18", "E:ID_FS_TYPE=vfat\nE:ID_FS_LABEL_ENC=FATCARD\n");
    // A user-space driver's mount that udev has no record of: its type stays unknown.
    AddPrivateDevice(root, "sdb3");
    root.AddMount("/dev/sdb3", "fuseblk", root.MakeMountFolder("unknown"), 19);
    const ScopedEnv sysroot("USBSOURCE_SYSROOT", root.root().string());

    const ChildOutcome outcome = RunInChild(
        [](int) {
            RecordingLog log;
            const ScopedService<SystemLog> logGuard(&log);
            CUSBManager manager;
            std::string lines;
            for (const ListedSource& source : ListSources(manager))
                lines += source.path + "|" + source.name + "\n";
            return lines;
        },
        20, kNobody);
    ASSERT_TRUE(outcome.finished) << outcome.output;
    EXPECT_EQ(outcome.output, card + "|My Card\xc3\xa4\n" + fat + "|FATCARD\n");
}

}  // namespace
