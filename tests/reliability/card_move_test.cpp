// Moves off a real FUSE card whose file changes under the move: the original is removed only
// when the very file that was copied, unchanged, is still under its name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/linux/test_seams.h"
#include "tests/reliability/card_fixture.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Each answers whether the change was made: fusefat refuses writes to a file that is open
// elsewhere, and the plug-in holds the one it moves open.
struct CardChange {
    const char* label;
    bool (*apply)(const std::string& path);
};

bool WriteAt(const std::string& path, const char* data, bool atEnd) {
    const int fd = open(path.c_str(), O_WRONLY);
    const off_t at = atEnd ? lseek(fd, 0, SEEK_END) : 0;
    const bool written = fd >= 0 && pwrite(fd, data, strlen(data), at) > 0;
    close(fd);
    return written;
}

const CardChange kCardChanges[] = {
    {"replaced_by_a_new_file",
     [](const std::string& path) {
         return unlink(path.c_str()) == 0 &&
                static_cast<bool>(std::ofstream(path) << "a new photo under the old name");
     }},
    {"replaced_by_a_folder",
     [](const std::string& path) {
         return unlink(path.c_str()) == 0 && mkdir(path.c_str(), 0755) == 0;
     }},
    {"grown", [](const std::string& path) { return WriteAt(path, "more", true); }},
    {"rewritten_in_place",
     [](const std::string& path) { return WriteAt(path, "REWRITTEN", false); }},
};

// The seam takes a plain function: the change to make once the copy is durable.
std::string g_changedPath;
bool (*g_change)(const std::string&) = nullptr;
bool g_changed = false;

void ChangeOnceDurable(const CopyProbe& probe) {
    if (probe.stage == CopyStage::Durable && g_change != nullptr)
        g_changed = std::exchange(g_change, nullptr)(g_changedPath);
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
};

}  // namespace

TEST_P(CardMoveTest, ChangeDuringTheMoveKeepsTheOriginal) {
    for (const CardChange& change : kCardChanges) {
        SCOPED_TRACE(change.label);
        TempDir destination;
        FxResult opened;
        auto source = host_->Open(card_->mountPoint(), opened);
        ASSERT_EQ(opened, FX_OK);
        const auto items = host_->List(source.get());
        const ItemInfo* item = SmallItem(items);
        ASSERT_NE(item, nullptr);
        const std::string relative = RelativeToCard(item->absName);

        g_changedPath = item->absName;
        g_change = change.apply;
        CopySeam().hook = ChangeOnceDurable;
        const auto target = destination.path() / item->name;
        const auto outcome = AcquireItem(item->item.get(), target.string(), true);
        CopySeam() = CopyTestSeam{};
        EXPECT_EQ(g_change, nullptr) << "the copy never became durable";
        EXPECT_EQ(outcome.progressCalls, 1);
        // The copy holds the original whole; the card keeps what its name holds now, or, when
        // the change could not be made, the move went through.
        EXPECT_TRUE(HoldsContentsOf(target, FileAt(relative)));
        if (g_changed) {
            EXPECT_EQ(outcome.result, FX_E_FAIL);
            ExpectCardHoldsAllBut({}, {relative});
        } else {
            EXPECT_EQ(outcome.result, FX_OK);
            ExpectCardHoldsAllBut({relative});
        }
        // Back to the card's own file for the next change.
        const fs::path original = fs::path(card_->mountPoint()) / relative;
        fs::remove_all(original);
        std::ofstream(original, std::ios::binary) << ContentsOf(FileAt(relative));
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
