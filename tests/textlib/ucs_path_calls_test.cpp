#include "text/ucs_path_calls.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "tests/support/temp_dir.h"
#include "tests/support/u16.h"
#include "text/transcode.h"

namespace {

UString PathOf(const std::filesystem::path& path) {
    return FromUtf8(path.string());
}

class UcsPathCalls : public ::testing::Test {
  protected:
    TempDir dir_;
};

TEST_F(UcsPathCalls, ExistingFileWithNonAsciiName) {
    UString path = PathOf(dir_.WriteFile("\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80.jpg", "x"));
    // The access test succeeds, so the answer is false.
    EXPECT_FALSE(ptucsaccess(path.c_str(), F_OK));
    // The file opens for reading.
    const int fd = ptucsopen(path.c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // Unlinking removes it.
    EXPECT_EQ(ptucsunlink(path.data()), 0);
    EXPECT_TRUE(ptucsaccess(path.c_str(), F_OK));
}

TEST_F(UcsPathCalls, OpenCreatesWithTheGivenMode) {
    UString path = PathOf(dir_.path() / "new.txt");
    const int fd = ptucsopen(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(std::filesystem::status(dir_.path() / "new.txt").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A missing file and a null path (which acts as the empty path) fail as the system calls do,
// with errno as they left it.
TEST_F(UcsPathCalls, MissingFileAndNullPathFailWithEnoent) {
    UString missing = PathOf(dir_.path() / "missing.jpg");
    for (unsigned short* path : {missing.data(), static_cast<unsigned short*>(nullptr)}) {
        const char* row = path == nullptr ? "null path" : "missing file";
        errno = 0;
        EXPECT_TRUE(ptucsaccess(path, F_OK)) << row;
        EXPECT_EQ(errno, ENOENT) << row;
        errno = 0;
        EXPECT_EQ(ptucsopen(path, O_RDONLY, 0), -1) << row;
        EXPECT_EQ(errno, ENOENT) << row;
        errno = 0;
        EXPECT_EQ(ptucsunlink(path), -1) << row;
        EXPECT_EQ(errno, ENOENT) << row;
    }
}

}  // namespace
