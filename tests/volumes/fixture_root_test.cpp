// The Linux volume services over fixture system roots (USBSOURCE_SYSROOT), through
// EnumSources.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "tests/support/scoped_env.h"
#include "tests/support/sysroot_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/volumes/volume_core_fixture.h"

namespace {

using Listed = std::vector<ListedSource>;

// Holds one recording log and one manager for a whole test. Members are destroyed in reverse
// order, so the log guard ends while the log it points to still exists.
class FixtureRootTest : public ::testing::Test {
  protected:
    // Lists the sources of a fresh fixture root built by `build`.
    Listed ListFixture(const std::function<void(SysrootFixture&)>& build) {
        // The directory is declared first and the environment guard last, so the guard ends before
        // the tree it names goes away. The returned list is complete by then, because it is built
        // before any local is destroyed.
        TempDir dir;
        SysrootFixture root(dir.path());
        build(root);
        const ScopedEnv sysroot("USBSOURCE_SYSROOT", root.root().string());
        return ListSources(manager_);
    }

    RecordingLog log_;
    CUSBManager manager_;

  private:
    ScopedService<SystemLog> logGuard_{&log_};
};

// One removable USB disk sdb with partitions sdb1 and sdb2, and the system disk sda.
void AddUsbAndSystemDisks(SysrootFixture& root) {
    // Tests that mount sdb1 or sdb2 get a removable device, and those that mount sda1 or sda2 get
    // a fixed one. A test still has to add its own mounts, as no mount line is written here.
    root.AddDisk("sdb", DiskKind::Removable, {"sdb1", "sdb2"});
    root.AddDisk("sda", DiskKind::Fixed, {"sda1", "sda2"});
}

// Runs one table of fixture roots through the real Linux services. Each case builds its own root,
// so mounts, disks and label links of one case cannot reach the next.
TEST_F(FixtureRootTest, ListsExactlyTheRemovableFatAndExfatVolumes) {
    struct Case {
        const char* label;
        std::function<void(SysrootFixture&)> build;
        std::function<Listed(SysrootFixture&)> expected;
    };
    // Expected lists are functions of the root because listed paths start with the temporary
    // directory, which is known only inside the loop.
    const auto none = [](SysrootFixture&) { return Listed{}; };
    // The strings are captured by copy, since the returned function runs long after the arguments
    // of this call are gone.
    const auto one = [](const std::string& folder, const std::string& name) {
        return [folder, name](SysrootFixture& root) {
            return Listed{{(root.root() / "media" / folder).string(), name}};
        };
    };
    // Gives a builder for the common case of both disks and a single mount. Capturing the bare
    // pointers by copy is enough because the callers pass string literals.
    const auto mount = [](const char* source, const char* type, const char* folder) {
        return [=](SysrootFixture& root) {
            AddUsbAndSystemDisks(root);
            root.AddMount(source, type, root.MakeMountFolder(folder));
        };
    };
    const Case cases[] = {
        {"removable USB vfat partition", mount("/dev/sdb1", "vfat", "CARD"), one("CARD", "CARD")},
        {"removable exfat", mount("/dev/sdb2", "exfat", "X"), one("X", "X")},
        {"msdos type", mount("/dev/sdb1", "msdos", "M"), one("M", "M")},
        {"EFI partition on the system disk", mount("/dev/sda1", "vfat", "efi"), none},
        {"ext4 on a removable disk", mount("/dev/sdb1", "ext4", "E"), none},
        {"type that only looks like vfat", mount("/dev/sdb1", "VFAT", "V"), none},
        {"fuseblk that cannot be probed", mount("/dev/sdb1", "fuseblk", "F"), none},
        {"unknown device", mount("/dev/sdz1", "vfat", "Z"), none},
        {"device name with a slash", mount("/dev/sdb/sdb1", "vfat", "S"), none},
        {"device name ..",
         [&](SysrootFixture& root) {
             // The outer builder is called on the spot, so the disks and the mount exist before
             // the extra file is added.
             mount("/dev/..", "vfat", "D")(root);
             // sys/class/block/.. would be sys/class: make it look removable.
             std::ofstream(root.root() / "sys/class/removable") << "1\n";
         },
         none},
        {"built-in SD slot",
         [](SysrootFixture& root) {
             // The slot is a disk kind of its own here, neither Removable nor Fixed, and its card
             // must still be listed.
             root.AddDisk("mmcblk0", DiskKind::SdSlot, {"mmcblk0p1"});
             root.AddMount("/dev/mmcblk0p1", "vfat", root.MakeMountFolder("sd"));
         },
         one("sd", "sd")},
        {"whole disk without partition table",
         [](SysrootFixture& root) {
             // No partition names are given, so the mount source is the disk itself and the
             // registry has to answer for a name that is not a partition.
             root.AddDisk("sdc", DiskKind::Removable);
             root.AddMount("/dev/sdc", "vfat", root.MakeMountFolder("floppy"));
         },
         one("floppy", "floppy")},
        {"mount point with a space", mount("/dev/sdb1", "vfat", "NO NAME"),
         one("NO NAME", "NO NAME")},
        {"mount point that does not exist",
         [](SysrootFixture& root) {
             AddUsbAndSystemDisks(root);
             // The path is put together by hand because MakeMountFolder would create the folder.
             // The device and type are acceptable, so only the absent mount point keeps this
             // volume out.
             root.AddMount("/dev/sdb1", "vfat", (root.root() / "media/gone").string());
         },
         none},
        {"label with an escape",
         [&](SysrootFixture& root) {
             mount("/dev/sdb1", "vfat", "sdb1-mnt")(root);
             // The doubled backslashes put literal escapes into the link name: \x20 decodes to a
             // space, and \xc3\xa4 to the two UTF-8 bytes of one letter. The second link, for
             // sdb2, checks that the label is chosen by device and is not just the first one
             // found.
             root.AddLabelLink("My\\x20Card\\xc3\\xa4", "sdb1");
             root.AddLabelLink("OTHER", "sdb2");
         },
         one("sdb1-mnt", "My Card\xc3\xa4")},
        {"source written with ://: its device gives the label",
         [&](SysrootFixture& root) {
             // The device name is the text between :// and the next slash, here sdb1. The folder
             // is called url and the source text says CARD, so the expected URLCARD can come only
             // from the label link.
             mount("fs://sdb1/CARD", "vfat", "url")(root);
             root.AddLabelLink("URLCARD", "sdb1");
         },
         one("url", "URLCARD")},
        {"vfat under ext4 on one mount point",
         [](SysrootFixture& root) {
             AddUsbAndSystemDisks(root);
             const std::string point = root.MakeMountFolder("twice");
             // The later line covers the earlier one on the same folder. The ext4 mount is what a
             // user would see there, so the vfat volume below it must not be listed.
             root.AddMount("/dev/sdb1", "vfat", point);
             root.AddMount("/dev/sdb2", "ext4", point);
         },
         none},
        {"ext4 under vfat on one mount point",
         [](SysrootFixture& root) {
             AddUsbAndSystemDisks(root);
             const std::string point = root.MakeMountFolder("twice");
             // The same two mounts in the other order: now vfat is on top, and the folder is
             // listed once.
             root.AddMount("/dev/sdb2", "ext4", point);
             root.AddMount("/dev/sdb1", "vfat", point);
         },
         one("twice", "twice")},
        {"malformed lines are passed over",
         [&](SysrootFixture& root) {
             // The bad line comes first, so a parser that stopped at it would lose the good mount
             // that follows.
             root.AddRawMountLine("this is not a mount line");
             mount("/dev/sdb1", "vfat", "after")(root);
         },
         one("after", "after")},
    };
    // The checks do not stop the loop, so one run reports every failing case by its label.
    for (const Case& c : cases) {
        TempDir dir;
        SysrootFixture root(dir.path());
        c.build(root);
        const ScopedEnv sysroot("USBSOURCE_SYSROOT", root.root().string());
        EXPECT_EQ(ListSources(manager_), c.expected(root)) << c.label;
    }
}

// The folders are mounted as b, sys, a. Sorting by name would put a first, so the expected order
// b, a shows that the table's order is kept. The ext4 mount between them must leave neither an
// entry nor a log line.
TEST_F(FixtureRootTest, KeepsTableOrderAndLogsEachName) {
    TempDir dir;
    SysrootFixture root(dir.path());
    AddUsbAndSystemDisks(root);
    root.AddMount("/dev/sdb2", "exfat", root.MakeMountFolder("b"));
    root.AddMount("/dev/sda2", "ext4", root.MakeMountFolder("sys"));
    root.AddMount("/dev/sdb1", "vfat", root.MakeMountFolder("a"));
    const ScopedEnv sysroot("USBSOURCE_SYSROOT", root.root().string());
    const Listed listed = ListSources(manager_);
    // A fatal check, because the next lines index the list.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, "b");
    EXPECT_EQ(listed[1].name, "a");
    EXPECT_EQ(log_.lines, (std::vector<std::string>{"b", "a"}));
}

// One manager serves both scans, so a root or mount table remembered from the first scan would
// give A again instead of B.
TEST_F(FixtureRootTest, ReadsTheRootAfreshOnEveryScan) {
    TempDir first, second;
    SysrootFixture a(first.path()), b(second.path());
    for (SysrootFixture* root : {&a, &b}) AddUsbAndSystemDisks(*root);
    a.AddMount("/dev/sdb1", "vfat", a.MakeMountFolder("A"));
    b.AddMount("/dev/sdb1", "vfat", b.MakeMountFolder("B"));
    {
        // The inner block ends this guard before the second one sets the same variable.
        const ScopedEnv sysroot("USBSOURCE_SYSROOT", a.root().string());
        EXPECT_EQ(ListSources(manager_), (Listed{{a.MakeMountFolder("A"), "A"}}));
    }
    const ScopedEnv sysroot("USBSOURCE_SYSROOT", b.root().string());
    EXPECT_EQ(ListSources(manager_), (Listed{{b.MakeMountFolder("B"), "B"}}));
}

// A block entry whose link climbs out of the root must not lend it an outside disk's answers.
TEST_F(FixtureRootTest, BlockLinksAreNotFollowedOutOfTheRoot) {
    TempDir dir;
    // The root sits one level below the temporary directory, so that a sibling folder can lie
    // outside the root and still be inside the test's own directory.
    SysrootFixture root(dir.path() / "root");
    const std::filesystem::path outside = dir.path() / "outside/sdq";
    std::filesystem::create_directories(outside / "sdq1");
    // The outside disk says it is removable and has a partition. If the link were followed, the
    // volume would pass as a source, so an empty list means it was not.
    std::ofstream(outside / "removable") << "1\n";
    std::ofstream(outside / "sdq1/partition") << "1\n";
    // The target is relative to sys/class/block. Three steps up reach the root and the fourth
    // leaves it, which gives outside/sdq/sdq1 beside the root.
    std::filesystem::create_symlink("../../../../outside/sdq/sdq1",
                                    root.root() / "sys/class/block/sdq1");
    root.AddMount("/dev/sdq1", "vfat", root.MakeMountFolder("out"));
    const ScopedEnv sysroot("USBSOURCE_SYSROOT", root.root().string());
    EXPECT_TRUE(ListSources(manager_).empty());
}

// Success is checked inside ListSources, which expects FX_OK from EnumSources; only the empty list
// is checked here.
TEST_F(FixtureRootTest, NoMountTableGivesAnEmptyListAndSuccess) {
    TempDir dir;  // an empty root: nothing below it
    const ScopedEnv sysroot("USBSOURCE_SYSROOT", dir.str());
    EXPECT_TRUE(ListSources(manager_).empty());
}

// Real file-system images, for what only libblkid can tell.
class ImageTest : public FixtureRootTest {
  protected:
    // A skip in SetUp also keeps the test body from running. The second half of the command looks
    // in /usr/sbin, which is often not on an ordinary user's PATH.
    void SetUp() override {
        if (std::system("command -v mkfs.vfat >/dev/null 2>&1 || test -x /usr/sbin/mkfs.vfat") != 0)
            GTEST_SKIP() << "mkfs.vfat (dosfstools) is not installed";
    }
    // Creates the image file itself (-C) with 1024 blocks of 1 KiB, so 1 MiB. An empty label
    // leaves out -n. A failed check returns only from this helper, and the calling test goes on.
    static void MakeVfatImage(const std::filesystem::path& image, const std::string& label) {
        const std::string command = "PATH=$PATH:/usr/sbin mkfs.vfat -C " + image.string() +
                                    (label.empty() ? "" : " -n " + label) + " 1024 >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
};

// The type fuseblk names the driver and not the file system, so the type has to come from the
// image. Neither partition gets a label link, which forces the name to come from the superblock
// or, failing that, from the folder.
TEST_F(ImageTest, ProbesFuseblkTypesAndFallsBackToTheSuperblockLabel) {
    const Listed listed = ListFixture([](SysrootFixture& root) {
        AddUsbAndSystemDisks(root);
        MakeVfatImage(root.root() / "dev/sdb1", "FUSECARD");
        MakeVfatImage(root.root() / "dev/sdb2", "");
        root.AddMount("/dev/sdb1", "fuseblk", root.MakeMountFolder("fuse"));
        root.AddMount("/dev/sdb2", "fuseblk.exfat", root.MakeMountFolder("nolabel"));
    });
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, "FUSECARD");  // no by-label link: the superblock's label
    EXPECT_EQ(listed[1].name, "nolabel");   // no label at all: the mount point's name
}

}  // namespace
