// A system root whose files would block or never end: every scan still ends, and reads only
// what a real system would hold.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "tests/support/child_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/sysroot_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/volumes/volume_core_fixture.h"

namespace {

namespace fs = std::filesystem;

// Puts a FIFO where a regular file is expected. Opening one for reading normally waits until a
// writer appears, and none does here. The old file goes first because mkfifo fails on an existing
// path.
void MakeFifo(const fs::path& path) {
    fs::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
}

// `start`, then zeros to a terabyte, which the file system keeps as a hole.
void MakeEndless(const fs::path& path, const std::string& start) {
    fs::remove(path);
    // The stream is a temporary that closes at the end of this statement, so the text is on file
    // before resize_file extends it.
    std::ofstream(path, std::ios::binary) << start;
    fs::resize_file(path, uint64_t{1} << 40);
}

// Removes first, since a symbolic link can't be created over an existing path.
void ReplaceWithLink(const fs::path& path, const fs::path& target) {
    fs::remove(path);
    fs::create_symlink(target, path);
}

// Every source, one "path name" line each, or "hung" when the scan did not end.
std::string ListInChild() {
    // A separate process keeps a scan that never ends from holding up the test program itself.
    const ChildOutcome outcome = RunInChild(
        [](int) {
            // Log and guard are declared before the manager, so they are destroyed after it.
            RecordingLog log;
            const ScopedService<SystemLog> logGuard(&log);
            CUSBManager manager;
            std::string lines;
            for (const ListedSource& source : ListSources(manager))
                lines += fs::path(source.path).filename().string() + " " + source.name + "\n";
            return lines;
        },
        20);
    return outcome.finished ? outcome.output : "hung";
}

TEST(BlockingFiles, FifosAndEndlessFilesNeitherBlockNorRunAway) {
    struct Case {
        const char* label;
        std::function<void(SysrootFixture&)> spoil;
        std::string listed;
    };
    const fs::path disk = "sys/devices/fixture/block/sdb";
    const auto under = [](SysrootFixture& root, const fs::path& relative) {
        return root.root() / relative;
    };
    // Both partitions sit on one disk, so spoiling the mount table or the disk's own files empties
    // the whole list. Spoiling only the udev records or the second node costs just "fuse"; "card"
    // still has its label link.
    const Case cases[] = {
        {"nothing spoilt", [](SysrootFixture&) {}, "card CARD\nfuse CARD\n"},
        {"FIFO as the mount table", [](SysrootFixture& root) { MakeFifo(root.MountInfoPath()); },
         ""},
        {"mount table linked to a device",
         [](SysrootFixture& root) { ReplaceWithLink(root.MountInfoPath(), "/dev/zero"); }, ""},
        {"endless mount table",
         [](SysrootFixture& root) {
             std::string table;
             // The text holds no zero byte, so reading up to '\0' takes the whole table. The
             // endless file then starts with valid lines and still must yield no sources.
             std::getline(std::ifstream(root.MountInfoPath()), table, '\0');
             MakeEndless(root.MountInfoPath(), table);
         },
         ""},
        {"FIFO as removable",
         [&](SysrootFixture& root) { MakeFifo(under(root, disk / "removable")); }, ""},
        {"endless removable",
         [&](SysrootFixture& root) { MakeEndless(under(root, disk / "removable"), "1\n"); }, ""},
        {"FIFO as device/type",
         [&](SysrootFixture& root) {
             // With the flag at 0, removable alone no longer speaks for the disk, which brings
             // device/type into play.
             std::ofstream(under(root, disk / "removable")) << "0\n";
             fs::create_directories(under(root, disk / "device"));
             MakeFifo(under(root, disk / "device/type"));
         },
         ""},
        {"FIFO as udev entries",
         [](SysrootFixture& root) {
             MakeFifo(root.root() / "run/udev/data/b8:20");
             MakeFifo(root.root() / "run/udev/data/b8:21");
         },
         "card CARD\n"},
        {"FIFO as the device node",
         [](SysrootFixture& root) {
             // Without its udev record, the second partition can only be identified through its
             // node, now a FIFO.
             fs::remove(root.root() / "run/udev/data/b8:21");
             MakeFifo(root.root() / "dev/sdb2");
         },
         "card CARD\n"},
    };
    for (const Case& c : cases) {
        // Each row gets a new tree, so damage from one can't reach the next.
        TempDir dir;
        SysrootFixture root(dir.path());
        root.AddDisk("sdb", DiskKind::Removable, {"sdb1", "sdb2"});
        root.AddMount("/dev/sdb1", "vfat", root.MakeMountFolder("card"), 20);
        root.AddLabelLink("CARD", "sdb1");
        root.AddUdevEntry("8:20", "E:ID_FS_TYPE=vfat\n");
        // A user-space driver's mount, known by udev's record alone.
        root.AddMount("/dev/sdb2", "fuseblk", root.MakeMountFolder("fuse"), 21);
        root.AddUdevEntry("8:21", "E:ID_FS_TYPE=exfat\nE:ID_FS_LABEL_ENC=CARD\n");
        // Runs last because the rows replace or read files that the calls above have created.
        c.spoil(root);
        // Set before the child starts, so that the child inherits it.
        const ScopedEnv sysroot("USBSOURCE_SYSROOT", root.root().string());
        EXPECT_EQ(ListInChild(), c.listed) << c.label;
    }
}

}  // namespace
