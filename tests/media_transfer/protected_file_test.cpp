// A photo protected on the camera (FAT's read-only attribute) is locked: Delete keeps it, and
// a move keeps it with its copy, as on a write-protected card. The attribute comes from a
// stand-in for the vfat driver (this machine may have none) and from the driver itself where
// the kernel has one. A mode without write bits on a POSIX file system protects nothing.
#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/test_seams.h"
#include "tests/media_transfer/transfer_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_env.h"

namespace fs = std::filesystem;

namespace {

constexpr char kPhoto[] = "photo data";

// What the stand-in driver answers for the photo; every other file carries no attribute.
uint32_t g_photoAttributes = 0;

std::optional<uint32_t> StandInAttributes(int fd) {
    const fs::path path = fs::read_symlink("/proc/self/fd/" + std::to_string(fd));
    return path.filename() == "IMG_0001.JPG" ? g_photoAttributes : 0;
}

struct ProtectedCase {
    const char* label;
    uint32_t attributes;
    bool move;  // Acquire with deleteAfter, else Delete
    FxResult expected;
};

const ProtectedCase kCases[] = {
    {"read_only_deleted", ATTR_RO | ATTR_ARCH, false, FX_E_ACCESS},
    {"read_only_moved", ATTR_RO, true, FX_E_ACCESS},
    {"archived_deleted", ATTR_ARCH, false, FX_OK},
    {"hidden_system_moved", ATTR_HIDDEN | ATTR_SYS, true, FX_OK},
};

void PrintTo(const ProtectedCase& row, std::ostream* out) {
    *out << row.label;
}

class ProtectedFileTest : public TransferTest, public ::testing::WithParamInterface<ProtectedCase> {
  protected:
    void SetUp() override {
        TransferTest::SetUp();
        FatSeam().read = StandInAttributes;
        g_photoAttributes = GetParam().attributes;
    }
    void TearDown() override { FatSeam().read = nullptr; }
};

INSTANTIATE_TEST_SUITE_P(Attributes, ProtectedFileTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_P(ProtectedFileTest, ReadOnlyAttributeKeepsThePhoto) {
    const ProtectedCase& row = GetParam();
    dir_.WriteFile("card/DCIM/IMG_0001.JPG", kPhoto);
    dir_.MakeDir("pictures");
    const auto item = MakeItem(Path("card/DCIM"), "IMG_0001.JPG");

    const FxResult result =
        row.move ? AcquireTo(*item, Path("pictures/IMG_0001.JPG"), true) : item->Delete();

    EXPECT_EQ(result, row.expected);
    const bool kept = row.expected != FX_OK;
    EXPECT_EQ(Exists(Path("card/DCIM/IMG_0001.JPG")), kept);
    if (kept) {
        EXPECT_EQ(ReadFile(Path("card/DCIM/IMG_0001.JPG")), kPhoto);
        EXPECT_EQ(log_.lines, std::vector<std::string>{"Error removing file at path: " +
                                                       Path("card/DCIM/IMG_0001.JPG")});
    } else {
        EXPECT_TRUE(log_.lines.empty());
    }
    // A move's copy stays whatever became of the original.
    if (row.move) {
        EXPECT_EQ(ReadFile(Path("pictures/IMG_0001.JPG")), kPhoto);
        EXPECT_EQ(ProgressRecord::calls, 1);
    }
}

// On POSIX file systems a file's own mode does not govern its removal: a photo of mode 0444 is
// deleted and moved like any other. On the test folder's file system, and on tmpfs where there
// is one at /dev/shm.
TEST_F(TransferTest, ModeWithoutWriteBitsOnPosixFileSystemsProtectsNothing) {
    std::vector<std::string> bases = {fs::temp_directory_path().string()};
    struct statfs shm {};
    if (statfs("/dev/shm", &shm) == 0 && shm.f_type == TMPFS_MAGIC && access("/dev/shm", W_OK) == 0)
        bases.push_back("/dev/shm");
    for (const std::string& base : bases) {
        SCOPED_TRACE(base);
        const ScopedEnv inBase("TMPDIR", base);
        TempDir dir;
        for (const char* name : {"DELETED.JPG", "MOVED.JPG"}) {
            const std::string path = dir.WriteFile(std::string("card/") + name, kPhoto).string();
            ASSERT_EQ(chmod(path.c_str(), 0444), 0);
        }
        dir.MakeDir("pictures");
        EXPECT_EQ(MakeItem(dir.str() + "/card", "DELETED.JPG")->Delete(), FX_OK);
        EXPECT_EQ(AcquireTo(*MakeItem(dir.str() + "/card", "MOVED.JPG"),
                            dir.str() + "/pictures/MOVED.JPG", true),
                  FX_OK);
        EXPECT_EQ(EntryNames(dir.str() + "/card"), std::vector<std::string>{});
        EXPECT_EQ(ReadFile(dir.str() + "/pictures/MOVED.JPG"), kPhoto);
    }
    EXPECT_TRUE(log_.lines.empty());
}

// The driver's own answer, through FAT_IOCTL_GET_ATTRIBUTES on a real vfat volume.
TEST_F(TransferTest, ReadOnlyAttributeOfARealVfatVolumeKeepsThePhoto) {
    std::ifstream filesystems("/proc/filesystems");
    const std::string known{std::istreambuf_iterator<char>(filesystems), {}};
    if (known.find("\tvfat\n") == std::string::npos)
        GTEST_SKIP() << "this kernel has no vfat driver";
    if (geteuid() != 0 || std::system("command -v mattrib >/dev/null && command -v mkfs.vfat "
                                      ">/dev/null || test -x /usr/sbin/mkfs.vfat") != 0)
        GTEST_SKIP() << "needs root, mtools and dosfstools";
    const std::string image = Path("card.img");
    const std::string mountPoint = dir_.MakeDir("card").string();
    dir_.WriteFile("LOCKED.JPG", kPhoto);
    dir_.WriteFile("OPEN.JPG", kPhoto);
    const std::string make = "PATH=$PATH:/usr/sbin mkfs.vfat -C " + image +
                             " 4096 >/dev/null && export MTOOLS_SKIP_CHECK=1 && mcopy -i " + image +
                             " " + Path("LOCKED.JPG") + " " + Path("OPEN.JPG") +
                             " ::/ && mattrib -i " + image + " +r ::/LOCKED.JPG";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const ChildOutcome outcome = RunInChild(
        [&](int) {
            // A mount namespace of the test's own: no one else sees the volume.
            if (!EnterPrivateMountNamespace() ||
                std::system(("mount -o loop " + image + " " + mountPoint).c_str()) != 0)
                return std::string("not mounted");
            std::string outcomes;
            for (const std::string name : {"LOCKED.JPG", "OPEN.JPG"}) {
                const FxResult result = MakeItem(mountPoint, name)->Delete();
                outcomes += name + (result == FX_OK ? " removed" : " refused") +
                            (Exists(mountPoint + "/" + name) ? ", there\n" : ", gone\n");
            }
            umount(mountPoint.c_str());
            return outcomes;
        },
        60);
    ASSERT_TRUE(outcome.finished) << outcome.output;
    EXPECT_EQ(outcome.output, "LOCKED.JPG refused, there\nOPEN.JPG removed, gone\n");
}

}  // namespace
