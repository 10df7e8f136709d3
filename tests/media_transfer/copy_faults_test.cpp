// Faults during a copy: whatever happens, nothing appears under the destination name unless
// it is whole, no temporary is left, and the source is kept unless its copy was verified.
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/linux/test_seams.h"
#include "tests/media_transfer/transfer_fixture.h"

namespace {

// The three ways a copy is staged and named, and the buffered data copy, forced through the
// seam.
struct Placement {
    const char* label;
    bool refuseUnnamedTemporary;
    bool refuseNoReplaceRename;
    bool refuseKernelCopy;
};

const std::vector<Placement> kPlacements = {
    {"unnamed_temporary", false, false, false},
    {"hidden_temporary", true, false, false},
    {"hidden_temporary_over_placeholder", true, true, false},
    {"buffered_data_copy", false, false, true},
};

std::string PlacementName(const ::testing::TestParamInfo<Placement>& info) {
    return info.param.label;
}

// What the hooks do; plain statics because the hook is a plain function.
struct HookPlan {
    static inline std::string path;  // a file the hook works on
    static inline std::string data;
    static inline int durableCalls = 0;
    static inline int signalFd = -1;
};

class CopyFaultTest : public TransferTest, public ::testing::WithParamInterface<Placement> {
  protected:
    void SetUp() override {
        TransferTest::SetUp();
        CopySeam().refuseUnnamedTemporary = GetParam().refuseUnnamedTemporary;
        CopySeam().refuseNoReplaceRename = GetParam().refuseNoReplaceRename;
        CopySeam().refuseKernelCopy = GetParam().refuseKernelCopy;
        HookPlan::durableCalls = 0;
        dir_.MakeDir("pictures");
    }
    void TearDown() override { CopySeam() = CopyTestSeam{}; }

    std::string Source(size_t size) {
        data_ = Contents(size, 7);
        return dir_.WriteFile("card/CLIP.MOV", data_).string();
    }
    ItemPtr Item() { return MakeItem(Path("card"), "CLIP.MOV"); }
    std::string Destination() { return Path("pictures/CLIP.MOV"); }

    std::string data_;
};

INSTANTIATE_TEST_SUITE_P(Placements, CopyFaultTest, ::testing::ValuesIn(kPlacements),
                         PlacementName);

// Runs `body` in a child process and answers its exit status (-1 when it did not exit).
template <class Body>
int InChild(Body body) {
    const pid_t child = fork();
    if (child == 0)
        _exit(body());
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_P(CopyFaultTest, FullDestinationFailsAndKeepsTheSource) {
    const std::string source = Source(3 << 20);
    for (const bool deleteAfter : {false, true}) {
        SCOPED_TRACE(deleteAfter ? "deleteAfter" : "copy only");
        // The file size limit stands in for a full card: writes past it fail with EFBIG.
        const int status = InChild([&] {
            const rlimit limit{1 << 20, 1 << 20};
            signal(SIGXFSZ, SIG_IGN);
            setrlimit(RLIMIT_FSIZE, &limit);
            const auto item = Item();
            const bool failed = AcquireTo(*item, Destination(), deleteAfter) == FX_E_FAIL;
            return failed && ProgressRecord::calls == 1 && ProgressRecord::lastValue == 100 ? 0 : 1;
        });
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(EntryNames(Path("pictures")).empty());
        EXPECT_EQ(ReadFile(source), data_);
    }
}

TEST_P(CopyFaultTest, FullTmpfsFailsAndKeepsTheSource) {
    const std::string source = Source(3 << 20);
    const std::string small = dir_.MakeDir("small").string();
    if (mount("usbsource-test", small.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount here; the file size limit test covers a full destination";
    for (const bool deleteAfter : {false, true}) {
        const auto item = Item();
        EXPECT_EQ(AcquireTo(*item, small + "/CLIP.MOV", deleteAfter), FX_E_FAIL);
        EXPECT_TRUE(EntryNames(small).empty());
        EXPECT_EQ(ReadFile(source), data_);
    }
    EXPECT_EQ(ProgressRecord::calls, 2);
    umount2(small.c_str(), MNT_DETACH);
}

// The source shrinks or grows after it was measured.
TEST_P(CopyFaultTest, SourceChangedDuringTheCopyFails) {
    struct Change {
        const char* label;
        void (*hook)(const CopyProbe&);
    };
    const Change changes[] = {
        {"shrunk",
         [](const CopyProbe& probe) {
             if (probe.stage == CopyStage::SourceMeasured)
                 truncate(HookPlan::path.c_str(), 1000);
         }},
        {"grown",
         [](const CopyProbe& probe) {
             if (probe.stage == CopyStage::SourceMeasured)
                 truncate(HookPlan::path.c_str(), (5 << 20) + 1);
         }},
    };
    for (const Change& change : changes) {
        for (const bool deleteAfter : {false, true}) {
            SCOPED_TRACE(::testing::Message() << change.label << " deleteAfter " << deleteAfter);
            ProgressRecord::Reset();
            HookPlan::path = Source(5 << 20);
            CopySeam().hook = change.hook;
            const auto item = Item();
            EXPECT_EQ(AcquireTo(*item, Destination(), deleteAfter), FX_E_FAIL);
            EXPECT_EQ(ProgressRecord::calls, 1);
            EXPECT_TRUE(EntryNames(Path("pictures")).empty());
            EXPECT_TRUE(Exists(HookPlan::path));
        }
    }
}

// Killed after the first chunk of a large file: the name never shows the partial copy, and
// a new Acquire of the same item succeeds.
TEST_P(CopyFaultTest, KilledMidCopyLeavesNoFileUnderTheName) {
    Source((size_t{72} << 20) + 5);
    for (const bool deleteAfter : {false, true}) {
        SCOPED_TRACE(deleteAfter ? "deleteAfter" : "copy only");
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t child = fork();
        if (child == 0) {
            HookPlan::signalFd = pipeFds[1];
            CopySeam().hook = [](const CopyProbe& probe) {
                if (probe.stage != CopyStage::ChunkWritten)
                    return;
                [[maybe_unused]] const ssize_t sent = write(HookPlan::signalFd, "x", 1);
                for (;;) pause();
            };
            const auto item = Item();
            AcquireTo(*item, Destination(), deleteAfter);
            _exit(1);
        }
        char signal = 0;
        ASSERT_EQ(read(pipeFds[0], &signal, 1), 1);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        close(pipeFds[0]);
        close(pipeFds[1]);
        EXPECT_TRUE(WIFSIGNALED(status));

        EXPECT_FALSE(Exists(Destination()));
        // An unnamed temporary dies with the process; a hidden one stays hidden.
        if (!GetParam().refuseUnnamedTemporary) {
            EXPECT_TRUE(EntryNames(Path("pictures")).empty());
        }
        const auto item = Item();
        EXPECT_EQ(AcquireTo(*item, Destination(), false), FX_OK);
        EXPECT_EQ(ReadFile(Destination()), data_);
        unlink(Destination().c_str());
    }
}

// The copy is corrupted after it was synced; only the read-back can notice.
TEST_P(CopyFaultTest, CopyThatReadsBackDifferentFailsAndKeepsTheSource) {
    const std::string source = Source((size_t{5} << 20) + 11);
    CopySeam().hook = [](const CopyProbe& probe) {
        if (probe.stage != CopyStage::Durable)
            return;
        ++HookPlan::durableCalls;
        [[maybe_unused]] const ssize_t put = pwrite(probe.destinationFd, "XX", 2, 4 << 20);
    };
    const auto item = Item();

    EXPECT_EQ(AcquireTo(*item, Destination(), true), FX_E_FAIL);
    EXPECT_EQ(HookPlan::durableCalls, 1);
    EXPECT_EQ(ProgressRecord::calls, 1);
    EXPECT_TRUE(EntryNames(Path("pictures")).empty());
    EXPECT_EQ(ReadFile(source), data_);
    EXPECT_TRUE(log_.lines.empty());

    // Without deleteAfter nothing is read back.
    EXPECT_EQ(AcquireTo(*item, Destination(), false), FX_OK);
    EXPECT_EQ(HookPlan::durableCalls, 1);
}

// Another process takes the name while the copy is under way: its file is left as it was.
TEST_P(CopyFaultTest, NameTakenDuringTheCopyIsNeverReplaced) {
    Source(1 << 20);
    HookPlan::path = Destination();
    CopySeam().hook = [](const CopyProbe& probe) {
        if (probe.stage == CopyStage::SourceMeasured)
            WriteWhole(HookPlan::path, "someone else's");
    };
    for (const bool deleteAfter : {false, true}) {
        const auto item = Item();
        EXPECT_EQ(AcquireTo(*item, Destination(), deleteAfter), FX_E_FAIL);
        EXPECT_EQ(EntryNames(Path("pictures")), std::vector<std::string>{"CLIP.MOV"});
        EXPECT_EQ(ReadFile(Destination()), "someone else's");
        EXPECT_EQ(ReadFile(Path("card/CLIP.MOV")), data_);
        unlink(Destination().c_str());
    }
}

}  // namespace
