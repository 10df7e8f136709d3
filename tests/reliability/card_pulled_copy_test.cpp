// A card pulled while a file is being copied off it: the copy fails, nothing appears under the
// destination name and nothing is left in the destination folder, and the file is still on
// the card when it comes back, also when the copy was to be followed by a deletion.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/linux/test_seams.h"
#include "tests/reliability/card_fixture.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

RealCard* g_cardToPull = nullptr;

// The seam takes a plain function: pull the card once the first chunk has arrived.
void PullAfterFirstChunk(const CopyProbe& probe) {
    if (probe.stage == CopyStage::ChunkWritten && g_cardToPull != nullptr) {
        g_cardToPull->Pull();
        g_cardToPull = nullptr;
    }
}

class CardPulledCopyTest : public CardTest {
  protected:
    void TearDown() override { CopySeam() = CopyTestSeam{}; }
};

}  // namespace

TEST_P(CardPulledCopyTest, FailsLeavesNothingAndLosesNothing) {
    for (const bool deleteAfter : {false, true}) {
        SCOPED_TRACE(deleteAfter ? "with deleteAfter" : "copy only");
        TempDir destination;
        FxResult opened;
        auto source = host_->Open(card_->mountPoint(), opened);
        ASSERT_EQ(opened, FX_OK);
        const auto items = host_->List(source.get());
        const auto big = std::find_if(items.begin(), items.end(),
                                      [](const ItemInfo& item) { return item.size > 2u << 20; });
        ASSERT_NE(big, items.end());

        // Chunks of the buffered copy, so the pull falls between two of them.
        CopySeam().refuseKernelCopy = true;
        CopySeam().hook = PullAfterFirstChunk;
        g_cardToPull = card_.get();
        const auto outcome =
            AcquireItem(big->item.get(), (destination.path() / big->name).string(), deleteAfter);
        EXPECT_EQ(outcome.result, FX_E_FAIL);
        EXPECT_EQ(outcome.progressCalls, 1);
        EXPECT_EQ(g_cardToPull, nullptr) << "the copy never reached its first chunk";
        EXPECT_TRUE(fs::is_empty(destination.path()));
        CopySeam() = CopyTestSeam{};
        ExpectCardHoldsAllBut({});
    }
}

INSTANTIATE_TEST_SUITE_P(RealCards, CardPulledCopyTest,
                         ::testing::Values(RealCard::Kind::Exfat, RealCard::Kind::Fat), KindName);
