// The card changes between the listing and the action, or during a move's copy: nothing off
// the card is read or removed, and no file is removed that was not completely copied.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/linux/resolve_beneath.h"
#include "platform/linux/test_seams.h"
#include "tests/media_transfer/transfer_fixture.h"
#include "text/transcode.h"

namespace {

// The ways a copy is staged and named, and both ways of resolving below the root.
struct Staging {
    const char* label;
    bool refuseUnnamedTemporary;
    bool refuseNoReplaceRename;
    bool withoutOpenat2;
};

const Staging kStagings[] = {
    {"unnamed_temporary", false, false, false},
    {"hidden_temporary", true, false, false},
    {"placeholder", true, true, false},
    {"component_walk", false, false, true},
};

// What is done to the card; `root` is the test folder, the card its "card" folder.
struct Change {
    const char* label;
    bool replacesTheFile;  // the name no longer holds the listed file
    void (*apply)(const std::string& root);
};

constexpr const char* kItem = "/card/DCIM/IMG.JPG";

const Change kChanges[] = {
    {"replaced_by_a_file", true,
     [](const std::string& root) {
         unlink((root + kItem).c_str());
         WriteWhole(root + kItem, "a new photo under the old name");
     }},
    {"replaced_by_a_folder", true,
     [](const std::string& root) {
         unlink((root + kItem).c_str());
         mkdir((root + kItem).c_str(), 0755);
         WriteWhole(root + kItem + "/INNER.JPG", "inside the folder");
     }},
    {"replaced_by_a_link_outside", true,
     [](const std::string& root) {
         unlink((root + kItem).c_str());
         symlink((root + "/outside/IMG.JPG").c_str(), (root + kItem).c_str());
     }},
    {"folder_replaced_by_a_link_outside", true,
     [](const std::string& root) {
         rename((root + "/card/DCIM").c_str(), (root + "/card/DCIM.OLD").c_str());
         symlink((root + "/outside").c_str(), (root + "/card/DCIM").c_str());
     }},
    {"grown", false,
     [](const std::string& root) {
         const int fd = open((root + kItem).c_str(), O_WRONLY | O_APPEND);
         [[maybe_unused]] const ssize_t put = write(fd, "more", 4);
         close(fd);
     }},
    {"shrunk", false, [](const std::string& root) { truncate((root + kItem).c_str(), 1000); }},
    {"rewritten_in_place", false,
     [](const std::string& root) {
         const int fd = open((root + kItem).c_str(), O_WRONLY);
         [[maybe_unused]] const ssize_t put = pwrite(fd, "REWRITTEN", 9, 0);
         close(fd);
     }},
};

// The change to make from a hook, and the card as it stood right after it.
struct Pending {
    static inline std::function<void()> change;
    static void RunOnce() {
        if (change)
            std::exchange(change, nullptr)();
    }
    static bool AtProgress(long& value) {
        RunOnce();
        return ProgressRecord::Record(value);
    }
};

class ChangedCardTest : public TransferTest,
                        public ::testing::WithParamInterface<std::tuple<Staging, Change>> {
  protected:
    void SetUp() override {
        TransferTest::SetUp();
        const Staging& staging = std::get<0>(GetParam());
        CopySeam().refuseUnnamedTemporary = staging.refuseUnnamedTemporary;
        CopySeam().refuseNoReplaceRename = staging.refuseNoReplaceRename;
        ResolveSeam().refuseOpenat2 = staging.withoutOpenat2;
        original_ = Contents(300 << 10, 3);
        dir_.WriteFile("card/DCIM/IMG.JPG", original_);
        dir_.WriteFile("outside/IMG.JPG", "not on the card");
        dir_.MakeDir("pictures");
        items_ = ListFilesBelow(Path("card"));
        ASSERT_EQ(items_.size(), 1u);
    }
    void TearDown() override {
        CopySeam() = CopyTestSeam{};
        ResolveSeam().refuseOpenat2 = false;
        Pending::change = nullptr;
    }

    const Change& change() const { return std::get<1>(GetParam()); }
    // Arms the change and notes the card as it stands once it is made.
    void Arm() {
        Pending::change = [this] {
            change().apply(dir_.str());
            changed_ = Snapshot(Path("card"));
        };
    }
    void ChangeNow() {
        Arm();
        Pending::RunOnce();
    }
    FxResult Move() {
        const UString destination = FromUtf8(Destination());
        return items_[0]->Acquire(destination.c_str(), true, &Pending::AtProgress);
    }
    std::string Destination() const { return Path("pictures/IMG.JPG"); }
    void ExpectOutsideUntouched() {
        EXPECT_EQ(EntryNames(Path("outside")), std::vector<std::string>{"IMG.JPG"});
        EXPECT_EQ(ReadFile(Path("outside/IMG.JPG")), "not on the card");
    }

    std::string original_;
    std::vector<ItemPtr> items_;
    std::map<std::string, std::string> changed_;
};

std::string CaseName(const ::testing::TestParamInfo<std::tuple<Staging, Change>>& info) {
    return std::string(std::get<1>(info.param).label) + "_" + std::get<0>(info.param).label;
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedCardTest,
                         ::testing::Combine(::testing::ValuesIn(kStagings),
                                            ::testing::ValuesIn(kChanges)),
                         CaseName);

// Delete keeps whatever is there now: another file, a folder, a link, a changed file.
TEST_P(ChangedCardTest, DeleteAfterTheChangeKeepsEverything) {
    ChangeNow();
    EXPECT_EQ(items_[0]->Delete(), FX_E_ACCESS);
    EXPECT_EQ(Snapshot(Path("card")), changed_);
    EXPECT_EQ(log_.lines,
              std::vector<std::string>{"Error removing file at path: " + dir_.str() + kItem});
    ExpectOutsideUntouched();
}

// Another file, even one given the listed file's inode number, or the listed file changed, is
// not the file that was listed: not found, nothing read.
TEST_P(ChangedCardTest, AcquireAfterTheChangeFindsNoListedFile) {
    ChangeNow();
    for (const bool deleteAfter : {false, true}) {
        SCOPED_TRACE(deleteAfter ? "move" : "copy");
        EXPECT_EQ(AcquireTo(*items_[0], Destination(), deleteAfter), FX_E_NOTFOUND);
        EXPECT_EQ(ProgressRecord::calls, 0);
        EXPECT_FALSE(Exists(Destination()));
        EXPECT_EQ(Snapshot(Path("card")), changed_);
    }
    ExpectOutsideUntouched();
}

// Changed once the copy is complete, before the original is removed: the move fails and the
// card keeps what is there; the copy holds the original whole.
TEST_P(ChangedCardTest, ChangeBeforeTheRemovalOfAMoveKeepsTheCard) {
    Arm();
    EXPECT_EQ(Move(), FX_E_FAIL);
    EXPECT_EQ(ProgressRecord::calls, 1);
    EXPECT_TRUE(ReadFile(Destination()) == original_) << "the copy is not the original";
    EXPECT_EQ(Snapshot(Path("card")), changed_);
    ExpectOutsideUntouched();
}

// Changed while the copy runs: a name that took another file keeps it, and a file written to
// or unlinked is not taken for copied.
TEST_P(ChangedCardTest, ChangeDuringTheCopyOfAMoveKeepsTheCard) {
    Arm();
    CopySeam().hook = [](const CopyProbe& probe) {
        if (probe.stage == CopyStage::SourceMeasured)
            Pending::RunOnce();
    };
    EXPECT_EQ(Move(), FX_E_FAIL);
    EXPECT_EQ(ProgressRecord::calls, 1);
    // A file unlinked while it is read changes too, so only a rename away may leave a copy:
    // then it is the original, whole.
    if (change().replacesTheFile && Exists(Destination())) {
        EXPECT_TRUE(ReadFile(Destination()) == original_) << "the copy is not the original";
    } else {
        EXPECT_FALSE(Exists(Destination()));
    }
    EXPECT_EQ(Snapshot(Path("card")), changed_);
    ExpectOutsideUntouched();
}

}  // namespace
