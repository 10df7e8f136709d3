// Hidden temporaries that a killed copy left behind: the next Acquire into their folder
// removes them once they are a minute old, and never one that a live copy is writing.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/linux/test_seams.h"
#include "tests/media_transfer/transfer_fixture.h"

namespace {

// A copy in a child process, stopped once its first chunk was written.
class PausedCopy {
  public:
    PausedCopy(const ItemPtr& item, const std::string& destination) {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        child_ = fork();
        if (child_ == 0) {
            signalFd_ = fds[1];
            CopySeam().hook = [](const CopyProbe& probe) {
                if (probe.stage != CopyStage::ChunkWritten)
                    return;
                [[maybe_unused]] const ssize_t sent = write(signalFd_, "x", 1);
                for (;;) pause();
            };
            AcquireTo(*item, destination, false);
            _exit(1);
        }
        char signal = 0;
        paused_ = read(fds[0], &signal, 1) == 1;
        close(fds[0]);
        close(fds[1]);
    }
    ~PausedCopy() { Kill(); }
    PausedCopy(const PausedCopy&) = delete;
    PausedCopy& operator=(const PausedCopy&) = delete;

    bool paused() const { return paused_; }
    void Kill() {
        if (child_ <= 0)
            return;
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
        child_ = -1;
    }

  private:
    static inline int signalFd_ = -1;
    pid_t child_ = -1;
    bool paused_ = false;
};

// The hidden temporaries in `folder`.
std::vector<std::string> Temporaries(const std::string& folder) {
    std::vector<std::string> found;
    for (const std::string& name : EntryNames(folder))
        if (name.starts_with(".usbsource-") && name.ends_with(".part"))
            found.push_back(name);
    return found;
}

void AgeBy(const std::string& path, time_t seconds) {
    const timespec times[2] = {{time(nullptr) - seconds, 0}, {time(nullptr) - seconds, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

struct LeftoverCase {
    const char* label;
    bool folderItem;     // a package copied as a tree: its temporary is a folder
    bool copyStillLive;  // the copy is not killed: its lock is held by another process
    time_t age;          // seconds the temporary is made older
    bool refuseLocks;    // as on a file system without locks
    bool removed;
};

const std::vector<LeftoverCase> kLeftoverCases = {
    {"killed file copy", false, false, 120, false, true},
    {"killed folder copy", true, false, 120, false, true},
    {"killed copy younger than a minute", false, false, 30, false, false},
    {"live file copy", false, true, 120, false, false},
    {"live folder copy", true, true, 120, false, false},
    {"file system without locks", false, false, 120, true, false},
};

class LeftoverTest : public TransferTest, public ::testing::WithParamInterface<LeftoverCase> {
  protected:
    void SetUp() override {
        TransferTest::SetUp();
        CopySeam().refuseUnnamedTemporary = true;  // as on FAT, exFAT and FUSE destinations
        CopySeam().refuseLocks = GetParam().refuseLocks;
        dir_.WriteFile("card/ROLL.PKG/CLIP.MOV", Contents(3 << 20, 3));
        dir_.WriteFile("card/IMG_0001.JPG", Contents(1000, 4));
        dir_.MakeDir("pictures");
    }
    void TearDown() override { CopySeam() = CopyTestSeam{}; }
};

INSTANTIATE_TEST_SUITE_P(Cases, LeftoverTest, ::testing::ValuesIn(kLeftoverCases),
                         [](const auto& info) {
                             std::string name = info.param.label;
                             for (char& c : name)
                                 if (c == ' ')
                                     c = '_';
                             return name;
                         });

TEST_P(LeftoverTest, NextAcquireIntoTheFolderRemovesOnlyLeftovers) {
    const LeftoverCase& leftover = GetParam();
    const auto interrupted = leftover.folderItem
                                 ? MakeItem(Path("card"), "ROLL.PKG", eMediaItemType{8})
                                 : MakeItem(Path("card/ROLL.PKG"), "CLIP.MOV");
    PausedCopy copy(interrupted, Path("pictures/INTERRUPTED"));
    ASSERT_TRUE(copy.paused());
    if (!leftover.copyStillLive)
        copy.Kill();
    const std::vector<std::string> left = Temporaries(Path("pictures"));
    ASSERT_EQ(left.size(), 1u);
    AgeBy(Path("pictures/" + left[0]), leftover.age);
    // Names outside the scheme are never touched, however old.
    const std::vector<std::string> others = {".usbsource-0123.part", "IMG.part",
                                             ".usbsource-0123456789abcdeg.part"};
    for (const std::string& other : others) {
        WriteWhole(Path("pictures/" + other), "not ours");
        AgeBy(Path("pictures/" + other), 3600);
    }

    // Two copies into the folder: the second must not log again.
    for (const char* name : {"IMG_0001.JPG", "IMG_0002.JPG"}) {
        const auto item = MakeItem(Path("card"), "IMG_0001.JPG");
        EXPECT_EQ(AcquireTo(*item, Path("pictures/") + name, false), FX_OK);
    }

    EXPECT_EQ(Exists(Path("pictures/" + left[0])), !leftover.removed);
    for (const std::string& other : others)
        EXPECT_EQ(ReadFile(Path("pictures/" + other)), "not ours") << other;
    if (leftover.refuseLocks) {
        EXPECT_EQ(log_.lines,
                  std::vector<std::string>{"Temporary files left, the file system has no locks: " +
                                           Path("pictures")});
    } else {
        EXPECT_TRUE(log_.lines.empty());
    }
}

}  // namespace
