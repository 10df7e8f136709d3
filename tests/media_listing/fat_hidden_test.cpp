// FAT's hidden attribute in the Linux walk: a folder that carries it is left out with all below
// it. The decision runs against a stand-in for the driver's answer (this machine may have no
// vfat driver), and against a real vfat volume where the kernel has one.
#include <gtest/gtest.h>
#include <linux/msdos_fs.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/linux/test_seams.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Full paths of what the walk visits; it reports folders below the root.
class PathRecorder final : public TreeVisitor {
  public:
    explicit PathRecorder(std::string root) : root_(std::move(root)) {}
    void Visit(const TreeEntry& entry) override {
        std::string path = root_;
        for (const std::string_view part : {entry.folder, entry.name})
            if (!part.empty())
                (path += '/') += part;
        paths.push_back(path);
    }
    std::vector<std::string> paths;

  private:
    std::string root_;
};

std::vector<std::string> WalkPaths(const std::string& root) {
    PathRecorder recorder(root);
    Service<FileSystem>::Get().WalkTree(ItemPlace{root, {}, {}}, recorder);
    std::sort(recorder.paths.begin(), recorder.paths.end());
    return recorder.paths;
}

// What the stand-in driver answers, by the name of the folder asked about.
std::map<std::string, std::optional<uint32_t>> answers;
std::vector<std::string> asked;

std::optional<uint32_t> StandInAttributes(int fd) {
    const std::string path = fs::read_symlink("/proc/self/fd/" + std::to_string(fd)).string();
    asked.push_back(path);
    const auto found = answers.find(fs::path(path).filename().string());
    return found != answers.end() ? found->second : std::optional<uint32_t>(0);
}

class StandInDriver : public ::testing::Test {
  protected:
    void SetUp() override { FatSeam().read = StandInAttributes; }
    void TearDown() override {
        FatSeam().read = nullptr;
        answers.clear();
        asked.clear();
    }
};

TEST_F(StandInDriver, HiddenFoldersAreLeftOutWithAllBelowThem) {
    TempDir root;
    for (const char* file : {"System Volume Information/IndexerVolumeGuid", "HIDDEN/DCIM/1.JPG",
                             "ARCHIVED/2.JPG", "NOANSWER/3.JPG", "DCIM/HIDDEN/4.JPG", "5.JPG"})
        root.WriteFile(file, "x");
    answers = {{"System Volume Information", ATTR_HIDDEN | ATTR_SYS},
               {"HIDDEN", ATTR_HIDDEN},
               {"ARCHIVED", ATTR_ARCH | ATTR_RO},
               {"NOANSWER", std::nullopt}};  // a driver without FAT attributes
    const std::string r = root.str();
    EXPECT_EQ(WalkPaths(r),
              (std::vector<std::string>{r + "/5.JPG", r + "/ARCHIVED", r + "/ARCHIVED/2.JPG",
                                        r + "/DCIM", r + "/NOANSWER", r + "/NOANSWER/3.JPG"}));
    // Only folders are asked, each once; files would cost an open each.
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{r + "/ARCHIVED", r + "/DCIM", r + "/DCIM/HIDDEN",
                                               r + "/HIDDEN", r + "/NOANSWER",
                                               r + "/System Volume Information"}));
}

// The driver's own answer, through FAT_IOCTL_GET_ATTRIBUTES on a real vfat volume.
TEST(VfatDriver, HiddenFoldersOfARealVolumeAreLeftOut) {
    std::ifstream filesystems("/proc/filesystems");
    const std::string known{std::istreambuf_iterator<char>(filesystems), {}};
    if (known.find("\tvfat\n") == std::string::npos)
        GTEST_SKIP() << "this kernel has no vfat driver";
    if (geteuid() != 0 || std::system("command -v mattrib >/dev/null && command -v mkfs.vfat "
                                      ">/dev/null || test -x /usr/sbin/mkfs.vfat") != 0)
        GTEST_SKIP() << "needs root, mtools and dosfstools";
    TempDir work;
    const std::string image = (work.path() / "card.img").string();
    const std::string mountPoint = work.MakeDir("card").string();
    const std::string make = "PATH=$PATH:/usr/sbin mkfs.vfat -C " + image +
                             " 4096 >/dev/null && export MTOOLS_SKIP_CHECK=1 && mmd -i " + image +
                             " ::/SHOWN ::/SECRET && mattrib -i " + image + " +h ::/SECRET";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const ChildOutcome outcome = RunInChild(
        [&](int) {
            // A mount namespace of the test's own: no one else sees the volume.
            if (!EnterPrivateMountNamespace() ||
                std::system(("mount -o loop,ro " + image + " " + mountPoint).c_str()) != 0)
                return std::string("not mounted");
            std::string names;
            for (const std::string& path : WalkPaths(mountPoint))
                names += fs::path(path).filename().string() + "\n";
            umount(mountPoint.c_str());
            return names;
        },
        60);
    ASSERT_TRUE(outcome.finished) << outcome.output;
    EXPECT_EQ(outcome.output, "SHOWN\n");
}

}  // namespace
