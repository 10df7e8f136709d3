#include <gtest/gtest.h>

#include <fstream>

#include "tests/host/card_fixture.h"
#include "tests/host/import_json.h"

namespace fs = std::filesystem;

namespace {

TEST(FxhostImport, CopiesByteIdenticalWithTimesThenFindsEverythingThere) {
    CardFixture card;
    const fs::path dest = card.Dest();

    // The first run copies every medium into the card's own folders.
    const FxhostRun first =
        RunFxhost({"import", card.card(), dest.string(), "--json"}, card.place());
    EXPECT_EQ(first.exitCode, 0) << first.out << first.err;
    const auto summary = Summary(first);
    EXPECT_EQ(summary["copied"], CardFixture::Media().size());
    EXPECT_EQ(summary["alreadyThere"], 0);
    EXPECT_EQ(summary["failed"], 0);
    for (const auto& file : CardFixture::Media()) {
        EXPECT_EQ(ReadFile(dest / file.relative), file.contents) << file.relative;
        EXPECT_EQ(ModifiedSeconds(dest / file.relative), file.modified) << file.relative;
    }
    for (const auto& other : CardFixture::Others()) {
        EXPECT_FALSE(fs::exists(dest / other.relative)) << other.relative;
    }

    // The second copies nothing: the history knows every file; without it, each is found
    // already there by its size and time.
    struct Again {
        std::vector<std::string> extra;
        const char* status;
    };
    for (const Again& again :
         {Again{{}, "already-imported"}, Again{{"--no-history"}, "already-there"}}) {
        std::vector<std::string> arguments = {"import", card.card(), dest.string(), "--json"};
        arguments.insert(arguments.end(), again.extra.begin(), again.extra.end());
        const FxhostRun second = RunFxhost(arguments, card.place());
        EXPECT_EQ(second.exitCode, 0) << second.out << second.err;
        const auto summary = Summary(second);
        EXPECT_EQ(summary["copied"], 0) << again.status;
        EXPECT_EQ(summary["alreadyThere"].get<int>() + summary["alreadyImported"].get<int>(),
                  CardFixture::Media().size());
        for (const auto& line : second.JsonLines()) {
            if (line["event"] == "file") {
                EXPECT_EQ(line["status"], again.status) << line;
            }
        }
    }
}

TEST(FxhostImport, DeleteAfterEmptiesTheCardOfWhatWasCopiedAndNothingElse) {
    CardFixture card;
    const fs::path dest = card.Dest();
    // A different file holds one name: the card's file is imported beside it, then removed.
    const CardFile& present = CardFixture::Media().front();
    fs::create_directories((dest / present.relative).parent_path());
    std::ofstream(dest / present.relative) << "an earlier copy";

    const FxhostRun run =
        RunFxhost({"import", card.card(), dest.string(), "--delete-after", "--json"}, card.place());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(Summary(run)["conflicts"], 1);
    EXPECT_EQ(Summary(run)["removed"], CardFixture::Media().size());
    EXPECT_EQ(ReadFile(dest / present.relative), "an earlier copy");
    EXPECT_EQ(ReadFile(dest / "DCIM/100TEST/IMG_0001_2.JPG"), present.contents);
    for (const auto& file : CardFixture::Media()) {
        EXPECT_FALSE(fs::exists(card.cardPath() / file.relative)) << file.relative;
        if (&file != &present) {
            EXPECT_EQ(ReadFile(dest / file.relative), file.contents) << file.relative;
        }
    }
    for (const auto& other : CardFixture::Others()) {
        EXPECT_TRUE(fs::exists(card.cardPath() / other.relative)) << other.relative;
    }
}

TEST(FxhostImport, DryRunCopiesNothing) {
    CardFixture card;
    const fs::path dest = card.Dest();
    const FxhostRun run =
        RunFxhost({"import", card.card(), dest.string(), "--dry-run", "--json"}, card.place());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(Summary(run)["copied"], CardFixture::Media().size());
    uint64_t bytes = 0;
    for (const auto& file : CardFixture::Media()) bytes += file.contents.size();
    EXPECT_EQ(Summary(run)["bytes"], bytes) << "the summary tells how much a real run would copy";
    EXPECT_TRUE(fs::is_empty(dest));
}

TEST(FxhostImport, PlainOutputHasALinePerFileAndTheSummary) {
    CardFixture card;
    const fs::path dest = card.Dest();
    const FxhostRun run = RunFxhost({"import", card.card(), dest.string()}, card.place());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    for (const auto& file : CardFixture::Media()) {
        EXPECT_NE(run.out.find("copied  " + file.relative), std::string::npos) << run.out;
    }
    EXPECT_NE(run.out.find("3 copied"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("0 already there"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("0 failed"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\r'), std::string::npos) << "no live line when not on a terminal";
}

}  // namespace
