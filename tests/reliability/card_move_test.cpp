// Moves off a real FUSE card whose file changes under the move, on every way the copy is
// staged: the original is removed only when the very file that was copied, unchanged, is still
// under its name, and a copy that is kept is the original whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/linux/test_seams.h"
#include "tests/reliability/card_fixture.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The ways a copy is staged in its destination folder.
struct Staging {
    const char* label;
    bool refuseUnnamedTemporary;
    bool refuseNoReplaceRename;
};

const Staging kStagings[] = {
    {"unnamed temporary", false, false},
    {"hidden temporary", true, false},
    {"placeholder", true, true},
};

// Each answers whether the change was made: fusefat refuses writes to a file that is open
// elsewhere, and the plug-in holds the one it moves open.
struct CardChange {
    const char* label;
    bool (*apply)(const std::string& path);
    // The file's folder is put aside, with the file in it. Not on FAT: fusefat loses what a
    // renamed folder holds.
    bool movesTheFolder = false;
    // Made before any byte is read, it may leave no trace in the card's times: the file is
    // then copied and moved as changed.
    bool mayGoUnseen = false;
};

bool WriteAt(const std::string& path, const char* data, bool atEnd) {
    const int fd = open(path.c_str(), O_WRONLY);
    const off_t at = atEnd ? lseek(fd, 0, SEEK_END) : 0;
    const bool written = fd >= 0 && pwrite(fd, data, strlen(data), at) > 0;
    close(fd);
    return written;
}

std::string AsideName(const std::string& folder) {
    return folder + ".OLD";
}

const CardChange kCardChanges[] = {
    {"replaced by a new file",
     [](const std::string& path) {
         return unlink(path.c_str()) == 0 &&
                static_cast<bool>(std::ofstream(path) << "a new photo under the old name");
     }},
    {"replaced by a folder",
     [](const std::string& path) {
         return unlink(path.c_str()) == 0 && mkdir(path.c_str(), 0755) == 0;
     }},
    {"folder replaced by a new one",
     [](const std::string& path) {
         const std::string folder = fs::path(path).parent_path();
         return rename(folder.c_str(), AsideName(folder).c_str()) == 0 &&
                mkdir(folder.c_str(), 0755) == 0 &&
                static_cast<bool>(std::ofstream(path) << "a new photo in a new folder");
     },
     true},
    {"grown", [](const std::string& path) { return WriteAt(path, "more", true); }},
    {"shrunk", [](const std::string& path) { return truncate(path.c_str(), 16) == 0; }},
    {"rewritten in place",
     [](const std::string& path) { return WriteAt(path, "REWRITTEN", false); }, false, true},
};

// The seam takes a plain function: the change to make once the copy reaches `g_stage`.
std::string g_changedPath;
CopyStage g_stage = CopyStage::Durable;
bool (*g_change)(const std::string&) = nullptr;
bool g_changed = false;

std::string g_afterChange;  // what the name holds once changed

// A folder reads as empty.
std::string ReadWhole(const fs::path& path) {
    if (!fs::is_regular_file(path))
        return {};
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void ChangeAtStage(const CopyProbe& probe) {
    if (probe.stage != g_stage || g_change == nullptr)
        return;
    g_changed = std::exchange(g_change, nullptr)(g_changedPath);
    g_afterChange = ReadWhole(g_changedPath);
}

class CardMoveTest : public CardTest {
  protected:
    void TearDown() override { CopySeam() = CopyTestSeam{}; }

    // A small file, so the change is quick.
    const ItemInfo* SmallItem(const std::vector<ItemInfo>& items) {
        const auto found = std::find_if(items.begin(), items.end(), [](const ItemInfo& item) {
            return item.size > 16 && item.size < (1u << 20);
        });
        return found == items.end() ? nullptr : &*found;
    }

    // Lists the card and moves its small item while `change` is made at `stage`.
    void MoveWhileChanging(const Staging& staging, const CardChange& change, CopyStage stage) {
        TempDir destination;
        FxResult opened;
        auto source = host_->Open(card_->mountPoint(), opened);
        ASSERT_EQ(opened, FX_OK);
        const auto items = host_->List(source.get());
        const ItemInfo* item = SmallItem(items);
        ASSERT_NE(item, nullptr);
        const std::string relative = RelativeToCard(item->absName);

        g_changedPath = item->absName;
        g_stage = stage;
        g_change = change.apply;
        g_changed = false;
        CopySeam().hook = ChangeAtStage;
        CopySeam().refuseUnnamedTemporary = staging.refuseUnnamedTemporary;
        CopySeam().refuseNoReplaceRename = staging.refuseNoReplaceRename;
        const auto target = destination.path() / item->name;
        const auto outcome = AcquireItem(item->item.get(), target.string(), true);
        CopySeam() = CopyTestSeam{};
        EXPECT_EQ(g_change, nullptr) << "the copy never reached the stage of the change";
        EXPECT_EQ(outcome.progressCalls, 1);
        EXPECT_TRUE(g_changed || GetParam() == RealCard::Kind::Fat) << "exfat-fuse makes them all";
        const std::string original = ContentsOf(FileAt(relative));
        if (outcome.result == FX_OK) {
            // The card's file went only as its copy holds it: as listed, or as changed before
            // any of it was read (a rewrite that the card's coarse times do not show).
            EXPECT_TRUE(!g_changed || (stage != CopyStage::Durable && change.mayGoUnseen));
            EXPECT_EQ(ReadWhole(target), g_changed ? g_afterChange : original);
            ExpectCardHoldsAllBut({relative});
        } else {
            // Kept: a copy made holds the original whole, or the file as changed.
            EXPECT_EQ(outcome.result, FX_E_FAIL);
            EXPECT_TRUE(g_changed);
            if (fs::exists(target)) {
                const std::string copied = ReadWhole(target);
                EXPECT_TRUE(copied == original || copied == g_afterChange);
            }
            ExpectKept(change, relative);
        }
        // Back to the card's own file for the next move.
        const fs::path path = fs::path(card_->mountPoint()) / relative;
        fs::remove_all(path);
        std::ofstream(path, std::ios::binary) << original;
    }

    // The card keeps its file as changed; a folder put aside keeps the original, and is put
    // back for the next move.
    void ExpectKept(const CardChange& change, const std::string& relative) {
        if (!change.movesTheFolder) {
            ExpectCardHoldsAllBut({}, {relative});
            return;
        }
        const fs::path path = fs::path(card_->mountPoint()) / relative;
        const fs::path folder = path.parent_path();
        EXPECT_TRUE(HoldsContentsOf(AsideName(folder) / path.filename(), FileAt(relative)));
        EXPECT_EQ(ReadWhole(path), g_afterChange);
        fs::remove_all(folder);
        fs::rename(AsideName(folder), folder);
        ExpectCardHoldsAllBut({});
    }
};

}  // namespace

// Changed once the copy is durable, before it is read back and named, or while it is read.
TEST_P(CardMoveTest, ChangeDuringTheMoveKeepsTheOriginal) {
    for (const Staging& staging : kStagings) {
        for (const CardChange& change : kCardChanges) {
            if (change.movesTheFolder && GetParam() == RealCard::Kind::Fat)
                continue;
            for (const CopyStage stage : {CopyStage::SourceMeasured, CopyStage::Durable}) {
                SCOPED_TRACE(std::string(staging.label) + ", " + change.label +
                             (stage == CopyStage::Durable ? ", once durable" : ", while read"));
                MoveWhileChanging(staging, change, stage);
                if (HasFatalFailure())
                    return;
            }
        }
    }
}

// A file replaced after the listing is not the listed one: nothing is copied or removed.
TEST_P(CardMoveTest, FileReplacedAfterTheListingIsNotFound) {
    TempDir destination;
    FxResult opened;
    auto source = host_->Open(card_->mountPoint(), opened);
    ASSERT_EQ(opened, FX_OK);
    const auto items = host_->List(source.get());
    const ItemInfo* item = SmallItem(items);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(kCardChanges[0].apply(item->absName));

    const auto outcome =
        AcquireItem(item->item.get(), (destination.path() / item->name).string(), true);
    EXPECT_EQ(outcome.result, FX_E_NOTFOUND);
    EXPECT_EQ(item->item->Delete(), FX_E_ACCESS);
    EXPECT_TRUE(fs::is_empty(destination.path()));
    ExpectCardHoldsAllBut({}, {RelativeToCard(item->absName)});
}

INSTANTIATE_TEST_SUITE_P(RealCards, CardMoveTest,
                         ::testing::Values(RealCard::Kind::Exfat, RealCard::Kind::Fat), KindName);
