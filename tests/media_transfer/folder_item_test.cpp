// Folder items: type 16 is never copied or removed; a folder behind any other type (through a
// "*" format) is copied as a whole tree and, with deleteAfter, removed only after.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/file_system.h"
#include "platform/linux/test_seams.h"
#include "tests/media_transfer/transfer_fixture.h"
#include "text/transcode.h"

namespace {

// Fails every call and counts them: a folder item must not reach the file system.
class UntouchableFileSystem final : public FileSystem {
  public:
    void WalkTree(const ItemPlace&, TreeVisitor&) override { Touch(); }
    std::unique_ptr<OpenFolder> OpenFolderAt(const ItemPlace&) override { return Touch(), nullptr; }
    bool ExamineItem(const ItemPlace&, FileIdentity&) override { return Touch(), false; }
    PathState Examine(const std::string&) override { return Touch(), PathState{false, false}; }
    std::unique_ptr<SourceItem> OpenSource(const ItemPlace&, const FileIdentity&) override {
        return Touch(), nullptr;
    }
    Removal RemoveItem(const ItemPlace&, const FileIdentity&) override {
        return Touch(), Removal::Refused;
    }
    int calls = 0;

  private:
    void Touch() { ++calls; }
};

TEST_F(TransferTest, FolderItemIsNeitherAcquiredNorDeleted) {
    dir_.MakeDir("card/DCIM");
    dir_.MakeDir("pictures");
    const auto item = MakeItem(Path("card"), "DCIM", eMediaItemFolder);
    UntouchableFileSystem files;
    const ScopedService<FileSystem> guard(&files);

    EXPECT_EQ(AcquireTo(*item, Path("pictures/DCIM"), true), FX_E_NOTIMPL);
    EXPECT_EQ(item->Delete(), FX_E_NOTIMPL);
    EXPECT_EQ(files.calls, 0);
    EXPECT_EQ(ProgressRecord::calls, 0);
    EXPECT_TRUE(log_.lines.empty());
}

class FolderTreeTest : public TransferTest, public ::testing::WithParamInterface<unsigned> {
  protected:
    void SetUp() override {
        TransferTest::SetUp();
        dir_.WriteFile("card/ROLL.PKG/A001.JPG", Contents(3000, 1));
        dir_.WriteFile("card/ROLL.PKG/CLIPS/C001.MOV", Contents((5 << 20) + 1, 2));
        dir_.WriteFile("card/ROLL.PKG/CLIPS/.index", "hidden entries are part of the tree");
        dir_.MakeDir("card/ROLL.PKG/EMPTY");
        symlink("A001.JPG", Path("card/ROLL.PKG/LATEST").c_str());
        dir_.MakeDir("pictures");
        tree_ = Snapshot(Path("card/ROLL.PKG"));
    }
    void TearDown() override { CopySeam() = CopyTestSeam{}; }
    ItemPtr Item() { return MakeItem(Path("card"), "ROLL.PKG", eMediaItemType{GetParam()}); }

    std::map<std::string, std::string> tree_;
};

INSTANTIATE_TEST_SUITE_P(Types, FolderTreeTest, ::testing::Values(8u, 0x18u, 0x10000000u));

TEST_P(FolderTreeTest, CopiesTheWholeTree) {
    const auto item = Item();
    EXPECT_EQ(AcquireTo(*item, Path("pictures/ROLL.PKG"), false), FX_OK);
    EXPECT_EQ(Snapshot(Path("pictures/ROLL.PKG")), tree_);
    EXPECT_EQ(EntryNames(Path("pictures")), std::vector<std::string>{"ROLL.PKG"});
    EXPECT_EQ(Snapshot(Path("card/ROLL.PKG")), tree_);
    EXPECT_EQ(ProgressRecord::calls, 1);
}

// While the last file is read back, the tree is still under its temporary name and the
// source is whole; the source goes only once all of it was verified.
TEST_P(FolderTreeTest, DeleteAfterRemovesTheSourceOnlyAfterTheVerifiedCopy) {
    static std::string source;
    static std::string destination;
    static int durableWhileSourceWhole;
    source = Path("card/ROLL.PKG/CLIPS/C001.MOV");
    destination = Path("pictures/ROLL.PKG");
    durableWhileSourceWhole = 0;
    CopySeam().hook = [](const CopyProbe& probe) {
        if (probe.stage == CopyStage::Durable && Exists(source) && !Exists(destination))
            ++durableWhileSourceWhole;
    };
    const auto item = Item();

    EXPECT_EQ(AcquireTo(*item, destination, true), FX_OK);
    EXPECT_EQ(durableWhileSourceWhole, 3);  // one per regular file
    EXPECT_EQ(Snapshot(destination), tree_);
    EXPECT_FALSE(Exists(Path("card/ROLL.PKG")));
    EXPECT_EQ(ProgressRecord::calls, 1);
}

TEST_P(FolderTreeTest, TreeThatCannotBeCopiedLeavesNothingAndKeepsTheSource) {
    mkfifo(Path("card/ROLL.PKG/CLIPS/PIPE").c_str(), 0644);
    const auto expected = Snapshot(Path("card/ROLL.PKG"));
    for (const bool deleteAfter : {false, true}) {
        const auto item = Item();
        EXPECT_EQ(AcquireTo(*item, Path("pictures/ROLL.PKG"), deleteAfter), FX_E_FAIL);
        EXPECT_TRUE(EntryNames(Path("pictures")).empty());
        EXPECT_EQ(Snapshot(Path("card/ROLL.PKG")), expected);
    }
    EXPECT_EQ(ProgressRecord::calls, 2);
}

// With and without a no-replace rename: the tree lands whole, and a folder that someone else
// puts at the name during the copy is neither replaced nor filled.
TEST_P(FolderTreeTest, TreeNeverReplacesWhatAppearsAtTheName) {
    static std::string destination;
    destination = Path("pictures/ROLL.PKG");
    for (const bool refuseNoReplace : {false, true}) {
        SCOPED_TRACE(refuseNoReplace ? "placeholder rename" : "no-replace rename");
        CopySeam().refuseNoReplaceRename = refuseNoReplace;
        CopySeam().hook = nullptr;
        const auto item = Item();
        EXPECT_EQ(AcquireTo(*item, destination, false), FX_OK);
        EXPECT_EQ(Snapshot(destination), tree_);
        std::filesystem::remove_all(destination);

        CopySeam().hook = [](const CopyProbe& probe) {
            if (probe.stage == CopyStage::SourceMeasured)
                mkdir(destination.c_str(), 0755);
        };
        EXPECT_EQ(AcquireTo(*item, destination, false), FX_E_FAIL);
        EXPECT_EQ(EntryNames(Path("pictures")), std::vector<std::string>{"ROLL.PKG"});
        EXPECT_TRUE(EntryNames(destination).empty());
        rmdir(destination.c_str());
    }
}

// Between the verified copy and the removal the tree changes: the move removes nothing that
// was not copied as it now stands, and never reaches through a link.
TEST_P(FolderTreeTest, MoveOfATreeThatChangedAfterItsCopyKeepsTheSource) {
    struct Change {
        const char* label;
        void (*apply)(const std::string& tree);
    };
    static const Change kChanges[] = {
        {"file added",
         [](const std::string& tree) { WriteWhole(tree + "/CLIPS/C002.MOV", "new"); }},
        {"file rewritten",
         [](const std::string& tree) { WriteWhole(tree + "/A001.JPG", Contents(3000, 9)); }},
        {"folder replaced by a link outside",
         [](const std::string& tree) {
             rename((tree + "/CLIPS").c_str(), (tree + "/../CLIPS.OLD").c_str());
             symlink((tree + "/../../outside").c_str(), (tree + "/CLIPS").c_str());
         }},
    };
    static std::string tree;
    static void (*apply)(const std::string&);
    static std::map<std::string, std::string> changed;
    tree = Path("card/ROLL.PKG");
    dir_.WriteFile("outside/C001.MOV", "not on the card");
    // Every way the tree's files and the tree itself are staged.
    struct Staging {
        const char* label;
        bool refuseUnnamedTemporary;
        bool refuseNoReplaceRename;
    };
    const Staging stagings[] = {
        {"unnamed temporary", false, false},
        {"hidden temporary", true, false},
        {"placeholder", true, true},
    };
    for (const Staging& staging : stagings) {
        CopySeam().refuseUnnamedTemporary = staging.refuseUnnamedTemporary;
        CopySeam().refuseNoReplaceRename = staging.refuseNoReplaceRename;
        for (const Change& change : kChanges) {
            SCOPED_TRACE(std::string(staging.label) + ", " + change.label);
            apply = change.apply;
            const auto item = Item();
            const UString destination = FromUtf8(Path("pictures/ROLL.PKG"));
            const auto changeAtProgress = [](long&) {
                apply(tree);
                changed = Snapshot(tree + "/..");
                return false;
            };
            EXPECT_EQ(item->Acquire(destination.c_str(), true, changeAtProgress), FX_E_FAIL);
            EXPECT_EQ(Snapshot(Path("pictures/ROLL.PKG")), tree_);
            EXPECT_EQ(Snapshot(Path("card")), changed);
            EXPECT_EQ(Snapshot(Path("outside")),
                      (std::map<std::string, std::string>{{"C001.MOV", "not on the card"}}));
            // Back to the listed tree for the next change.
            std::filesystem::remove_all(Path("pictures/ROLL.PKG"));
            std::filesystem::remove_all(tree);
            std::filesystem::remove_all(Path("card/CLIPS.OLD"));
            SetUp();
        }
    }
}

// An entry that appears in a part of the tree already copied would be missing from the copy
// and, with deleteAfter, removed with the source: the copy fails and the source keeps it.
TEST_F(TransferTest, TreeThatGainsAnEntryDuringTheCopyFails) {
    dir_.WriteFile("card/ROLL/A/ONE.JPG", Contents(2000, 1));
    dir_.WriteFile("card/ROLL/B/TWO.JPG", Contents(3000, 2));
    dir_.MakeDir("pictures");
    static std::string firstFolder;
    static int measured;
    // A and B each hold one file: when the second file is measured, the first one's folder
    // has been listed to its end.
    CopySeam().hook = [](const CopyProbe& probe) {
        if (probe.stage != CopyStage::SourceMeasured)
            return;
        const std::string folder = std::filesystem::path(probe.source).parent_path().string();
        if (++measured == 1)
            firstFolder = folder;
        else if (measured == 2)
            WriteWhole(firstFolder + "/LATE.JPG", "shot during the copy");
    };
    for (const bool deleteAfter : {false, true}) {
        SCOPED_TRACE(deleteAfter ? "deleteAfter" : "copy only");
        measured = 0;
        const auto item = MakeItem(Path("card"), "ROLL", eMediaItemFile);
        EXPECT_EQ(AcquireTo(*item, Path("pictures/ROLL"), deleteAfter), FX_E_FAIL);
        EXPECT_TRUE(EntryNames(Path("pictures")).empty());
        EXPECT_EQ(measured, 2);
        EXPECT_EQ(ReadFile(firstFolder + "/LATE.JPG"), "shot during the copy");
        std::filesystem::remove(firstFolder + "/LATE.JPG");
    }
    CopySeam() = CopyTestSeam{};
}

}  // namespace
