#include <gtest/gtest.h>

#include "tests/host/card_fixture.h"

namespace fs = std::filesystem;

namespace {

TEST(FxhostDelete, DeletesTheNamedItemsOnly) {
    CardFixture card;
    const auto& media = CardFixture::Media();
    // One by its absolute path, one by its path below the volume root.
    const FxhostRun run =
        RunFxhost({"delete", card.card(), (card.cardPath() / media[0].relative).string(),
                   media[1].relative, "--json"},
                  card.place());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_FALSE(fs::exists(card.cardPath() / media[0].relative));
    EXPECT_FALSE(fs::exists(card.cardPath() / media[1].relative));
    EXPECT_TRUE(fs::exists(card.cardPath() / media[2].relative));
    const auto lines = run.JsonLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()["deleted"], 2);
}

TEST(FxhostDelete, RefusesAPathThatIsNotAListedItemAndDeletesNothing) {
    CardFixture card;
    const auto& media = CardFixture::Media();
    for (const auto& other : CardFixture::Others()) {
        const FxhostRun run =
            RunFxhost({"delete", card.card(), media[0].relative, other.relative}, card.place());
        EXPECT_EQ(run.exitCode, 2) << other.relative << ": " << run.out << run.err;
        EXPECT_NE(run.err.find("is not a media item"), std::string::npos) << run.err;
        EXPECT_TRUE(fs::exists(card.cardPath() / other.relative)) << other.relative;
        EXPECT_TRUE(fs::exists(card.cardPath() / media[0].relative)) << other.relative;
    }
}

}  // namespace
