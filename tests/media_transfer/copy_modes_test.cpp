// Modes and times of copies: FAT and exFAT show every entry as 0777, yet a copied file is
// never executable and a copied folder is as mkdir would make it; times stay the card's.
#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/media_transfer/transfer_fixture.h"

namespace {

// umask is process-wide: set for one case, put back after.
class ScopedUmask {
  public:
    explicit ScopedUmask(mode_t mask) : previous_(umask(mask)) {}
    ~ScopedUmask() { umask(previous_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

  private:
    mode_t previous_;
};

const timespec kCardTimes[2] = {{1000000000, 5}, {1000000001, 123456789}};

void AsOnTheCard(const std::string& path) {
    chmod(path.c_str(), 0777);
    utimensat(AT_FDCWD, path.c_str(), kCardTimes, AT_SYMLINK_NOFOLLOW);
}

void ExpectModeAndTimes(const std::string& path, mode_t mode) {
    SCOPED_TRACE(path);
    struct stat copy {};
    ASSERT_EQ(lstat(path.c_str(), &copy), 0);
    EXPECT_EQ(copy.st_mode & 07777, mode);
    EXPECT_EQ(copy.st_atim.tv_sec, kCardTimes[0].tv_sec);
    EXPECT_EQ(copy.st_atim.tv_nsec, kCardTimes[0].tv_nsec);
    EXPECT_EQ(copy.st_mtim.tv_sec, kCardTimes[1].tv_sec);
    EXPECT_EQ(copy.st_mtim.tv_nsec, kCardTimes[1].tv_nsec);
}

struct ModeCase {
    mode_t umask;
    bool deleteAfter;
};

const std::vector<ModeCase> kModeCases = {
    {022, false},
    {022, true},
    {077, false},
    {077, true},
};

TEST_F(TransferTest, CopiesGetPlainModesLessTheUmaskAndKeepTheirTimes) {
    dir_.MakeDir("pictures");
    int round = 0;
    for (const ModeCase& mode : kModeCases) {
        SCOPED_TRACE(::testing::Message() << "umask 0" << std::oct << mode.umask
                                          << (mode.deleteAfter ? " deleteAfter" : " copy only"));
        const std::string tag = std::to_string(++round);
        // A file item, and a folder (package) item with a folder and a file inside.
        const std::string file = dir_.WriteFile("card/IMG_" + tag + ".JPG", "photo").string();
        const std::string package = "card/ROLL_" + tag + ".PKG";
        const std::string inner = dir_.WriteFile(package + "/CLIPS/C001.MOV", "clip").string();
        // Innermost first: setting a folder's entries' modes would touch its own times.
        for (const std::string& path : {inner, Path(package + "/CLIPS"), Path(package), file})
            AsOnTheCard(path);

        const ScopedUmask scoped(mode.umask);
        const auto fileItem = MakeItem(Path("card"), "IMG_" + tag + ".JPG");
        const auto packageItem = MakeItem(Path("card"), "ROLL_" + tag + ".PKG", eMediaItemType{8});
        const std::string fileCopy = Path("pictures/IMG_" + tag + ".JPG");
        const std::string packageCopy = Path("pictures/ROLL_" + tag + ".PKG");
        ASSERT_EQ(AcquireTo(*fileItem, fileCopy, mode.deleteAfter), FX_OK);
        ASSERT_EQ(AcquireTo(*packageItem, packageCopy, mode.deleteAfter), FX_OK);

        const mode_t fileMode = 0666 & ~mode.umask;
        const mode_t folderMode = 0777 & ~mode.umask;
        ExpectModeAndTimes(fileCopy, fileMode);
        ExpectModeAndTimes(packageCopy, folderMode);
        ExpectModeAndTimes(packageCopy + "/CLIPS", folderMode);
        ExpectModeAndTimes(packageCopy + "/CLIPS/C001.MOV", fileMode);
        EXPECT_EQ(ReadFile(packageCopy + "/CLIPS/C001.MOV"), "clip");
    }
}

}  // namespace
