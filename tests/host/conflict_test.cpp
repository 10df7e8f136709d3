// A destination name that is taken: the same file is already there; anything else is a
// conflict, and nothing that stands there is ever replaced.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/host/card_fixture.h"
#include "tests/host/import_json.h"

namespace fs = std::filesystem;

namespace {

// Runs fxhost imports onto destination names that are already taken, then checks the exit code,
// the output and the bytes on disk. A name gets taken by an earlier import, by a file the test
// writes itself, or by two card files that a layout sends to one place. FileEvent and Summary pick
// the JSON events to compare. With --no-history the outcome rests on what stands in the
// destination, not on a record of earlier imports.
constexpr const char* kPhoto = "DCIM/100TEST/IMG_0001.JPG";
constexpr const char* kRenamed = "DCIM/100TEST/IMG_0001_2.JPG";

// The second camera's card: the same name for another photo, taken later.
const std::string kOtherPhoto = PatternBytes(90'000, 77);

TEST(FxhostConflict, ASecondCardWithTheSameNamesIsImportedBesideTheFirst) {
    CardFixture card;
    const fs::path dest = card.Dest();
    const std::string first = CardFixture::Media().front().contents;
    // This run keeps its history and fills the destination that every row below starts from, so a
    // failure here ends the test.
    ASSERT_EQ(RunFxhost({"import", card.card(), dest.string()}, card.place()).exitCode, 0);
    // The second photo takes the first one's path on the card, so from here on the card and the
    // destination disagree about this name.
    card.AddFile(kPhoto, kOtherPhoto, 1718500000);

    struct Case {
        const char* policy;  // nullptr: the default
        int exitCode;
        const char* status;
        int conflicts;
        bool besideExists;  // the second photo stands beside the first afterwards
        bool noHistory = false;
    };
    // The rows share one card and one destination, so their order matters. The skip and fail rows
    // leave nothing beside the first photo; the default row then makes the _2 copy, and the rows
    // after it depend on finding that copy or its history entry. Moved ahead of the default row,
    // they would meet a conflict instead.
    const Case cases[] = {
        {"skip", 0, "conflict-skipped", 1, false},
        {"fail", 1, "failed", 1, false},
        {nullptr, 0, "copied", 1, true},
        // Once imported, the history knows the second photo: no conflict, no third copy.
        {"rename", 0, "already-imported", 0, true},
        // Without the history, the photo found beside the first is already there.
        {"rename", 0, "already-there", 0, true, true},
        {"fail", 0, "already-there", 0, true, true},
    };
    for (const auto& row : cases) {
        const std::string name = std::string(row.policy ? row.policy : "default") +
                                 (row.noHistory ? ", no history" : "");
        std::vector<std::string> arguments = {"import", card.card(), dest.string(), "--json"};
        if (row.policy)
            arguments.insert(arguments.end(), {"--on-conflict", row.policy});
        if (row.noHistory)
            arguments.push_back("--no-history");
        const FxhostRun run = RunFxhost(arguments, card.place());
        EXPECT_EQ(run.exitCode, row.exitCode) << name << run.out << run.err;
        const auto file = FileEvent(run, kPhoto);
        const auto summary = Summary(run);
        EXPECT_EQ(file["status"], row.status) << name << file;
        // Without the history the match is found on disk, so the event must point at the _2 file
        // and not at the taken name.
        if (row.noHistory) {
            EXPECT_EQ(file["destination"], (dest / kRenamed).string()) << name;
        }
        // The first card's photo is never replaced, whatever the policy.
        EXPECT_EQ(ReadFile(dest / kPhoto), first) << name;
        EXPECT_EQ(fs::exists(dest / kRenamed), row.besideExists) << name;
        if (row.besideExists) {
            EXPECT_EQ(ReadFile(dest / kRenamed), kOtherPhoto) << name;
        }
        // A _3 file would mean that a later row took the _2 copy for one more conflict instead of
        // recognising it.
        EXPECT_FALSE(fs::exists(dest / "DCIM/100TEST/IMG_0001_3.JPG")) << name;
        EXPECT_EQ(summary["conflicts"], row.conflicts) << name;
        if (row.conflicts != 0) {
            EXPECT_EQ(summary["conflictPaths"], nlohmann::json::array({kPhoto})) << name;
        }
        // Each listed file lands in exactly one of these five counts. A renamed file counts as
        // copied, so adding "conflicts" to the sum would count it twice: the default row has both
        // copied and conflicts for the same photo.
        EXPECT_EQ(summary["copied"].get<int>() + summary["alreadyThere"].get<int>() +
                      summary["alreadyImported"].get<int>() +
                      summary["conflictsSkipped"].get<int>() + summary["failed"].get<int>(),
                  summary["listed"].get<int>())
            << name << ": the counts add up";
    }
}

TEST(FxhostConflict, SameSizeAndTimeIsTheSameFileUnlessVerifyFindsOtherContent) {
    CardFixture card;
    const fs::path dest = card.Dest();
    const FixtureFile& photo = CardFixture::Media().front();
    struct Case {
        const char* name;
        std::string there;  // what stands under the name before the import
        int64_t modified;   // its time
        bool verify;
        const char* status;
    };
    std::string sameSizeOther = photo.contents;
    // Changes one byte and keeps the length, so that only reading the content can tell the two
    // files apart.
    sameSizeOther[1000] ^= 0x5a;
    // Size and time decide unless --verify is given: the same altered bytes are "already-there"
    // without it and "copied" under a new name with it. A difference in size or time alone is
    // enough for a conflict, even when the bytes are equal, as in the last row.
    const Case cases[] = {
        {"identical", photo.contents, photo.modified, false, "already-there"},
        {"identical, verified", photo.contents, photo.modified, true, "already-there"},
        {"other bytes, same size and time", sameSizeOther, photo.modified, false, "already-there"},
        {"other bytes, verified", sameSizeOther, photo.modified, true, "copied"},
        {"empty", "", photo.modified, false, "copied"},
        {"cut short", photo.contents.substr(0, 1000), photo.modified, false, "copied"},
        {"same bytes, other time", photo.contents, photo.modified + 60, false, "copied"},
    };
    for (const auto& row : cases) {
        // A _2 copy left by the row before would be found as already there and hide the conflict,
        // so each row starts from an empty destination.
        fs::remove_all(dest);
        fs::create_directories((dest / kPhoto).parent_path());
        // The temporary stream closes at the end of this statement. That must come before the time
        // is set, since a later write would move the time again.
        std::ofstream(dest / kPhoto, std::ios::binary) << row.there;
        fs::last_write_time(dest / kPhoto,
                            std::chrono::file_clock::from_sys(
                                std::chrono::sys_seconds(std::chrono::seconds(row.modified))));
        std::vector<std::string> arguments = {"import", card.card(), dest.string(), "--json",
                                              "--no-history"};
        if (row.verify)
            arguments.push_back("--verify");
        const FxhostRun run = RunFxhost(arguments, card.place());
        EXPECT_EQ(run.exitCode, 0) << row.name << run.err;
        const auto file = FileEvent(run, kPhoto);
        EXPECT_EQ(file["status"], row.status) << row.name << file;
        EXPECT_EQ(ReadFile(dest / kPhoto), row.there) << row.name << ": never replaced";
        if (std::string(row.status) == "copied") {
            EXPECT_EQ(file["conflict"], "renamed") << row.name;
            EXPECT_EQ(ReadFile(dest / kRenamed), photo.contents) << row.name;
        }
    }
}

TEST(FxhostConflict, AnEmptyCardFileIsAlreadyThereOnceCopiedAndNeverCopiedAgain) {
    CardFixture card;
    const fs::path dest = card.Dest();
    constexpr const char* kEmpty = "DCIM/100TEST/IMG_0009.JPG";
    card.AddFile(kEmpty, "", 1718446400);
    // Both runs use the same arguments. Without the history, the second run has to recognise the
    // empty copy in the destination itself; under the default policy a miss would show as a _2
    // file.
    const std::vector<std::string> import = {"import", card.card(), dest.string(), "--no-history",
                                             "--json"};
    ASSERT_EQ(FileEvent(RunFxhost(import, card.place()), kEmpty)["status"], "copied");
    EXPECT_EQ(FileEvent(RunFxhost(import, card.place()), kEmpty)["status"], "already-there");
    EXPECT_FALSE(fs::exists(dest / "DCIM/100TEST/IMG_0009_2.JPG"));
}

// Two card files that a layout gives one name: the dry run foresees what the real run does
// once the first copy stands there, under every policy.
TEST(FxhostConflict, ADryRunForeseesTheNamesThatItsOwnFilesTake) {
    const std::string twin = "DCIM/101TEST/IMG_0001.JPG";
    for (const char* policy : {"rename", "skip", "fail"}) {
        // A new card and destination for each policy, since the real run leaves its copies behind.
        CardFixture card;
        card.AddFile(twin, kOtherPhoto, 1718500000);
        const fs::path dest = card.Dest();
        std::vector<nlohmann::json> foreseen;
        // The dry run goes first, while the destination is still empty; after the real run it
        // would find the finished copies rather than foresee the clash.
        for (const bool dryRun : {true, false}) {
            // The layout {name} drops the folders, so 100TEST/IMG_0001.JPG and
            // 101TEST/IMG_0001.JPG both aim at IMG_0001.JPG.
            std::vector<std::string> arguments = {"import", card.card(),     dest.string(),
                                                  "--json", "--no-history",  "--layout",
                                                  "{name}", "--on-conflict", policy};
            if (dryRun)
                arguments.push_back("--dry-run");
            const FxhostRun run = RunFxhost(arguments, card.place());
            const auto file = FileEvent(run, twin);
            if (dryRun) {
                // Index 0 holds the twin's file event and index 1 the summary, for comparison in
                // the next pass.
                foreseen = {file, Summary(run)};
                continue;
            }
            EXPECT_EQ(foreseen[0]["destination"], file["destination"]) << policy;
            // An event may lack the "conflict" key; the empty default lets two events without it
            // compare equal.
            EXPECT_EQ(foreseen[0].value("conflict", ""), file.value("conflict", "")) << policy;
            const std::string status = file["status"];
            // The status may differ in one way only: "copied" is foretold as "would-copy", while a
            // skipped or failed file has the same word in both runs. The "copied" count below
            // keeps its name and value in a dry run too.
            EXPECT_EQ(foreseen[0]["status"], status == "copied" ? "would-copy" : status) << policy;
            const auto summary = Summary(run);
            for (const char* count : {"copied", "conflicts", "conflictsRenamed", "conflictsSkipped",
                                      "conflictsFailed", "failed"})
                EXPECT_EQ(foreseen[1][count], summary[count]) << policy << " " << count;
        }
        EXPECT_EQ(ReadFile(dest / "IMG_0001.JPG"), CardFixture::Media().front().contents) << policy;
    }
}

TEST(FxhostConflict, PlainOutputNamesTheConflictAndItsResolution) {
    CardFixture card;
    const fs::path dest = card.Dest();
    fs::create_directories((dest / kPhoto).parent_path());
    // These few bytes differ in size from the card's photo, so the name is taken by a different
    // file.
    std::ofstream(dest / kPhoto) << "another photo";
    const FxhostRun run = RunFxhost({"import", card.card(), dest.string()}, card.place());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("copied  " + std::string(kPhoto) + " as " + (dest / kRenamed).string()),
              std::string::npos)
        << run.out;
    EXPECT_NE(
        run.out.find("3 copied (720.0 kB; 1 of them under a new name beside a different file), "
                     "0 already there, 0 failed, of 3 files"),
        std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("conflict: " + std::string(kPhoto)), std::string::npos) << run.out;

    // The card's photo now stands only under the _2 name, so the line must say under which name it
    // was found.
    const FxhostRun again =
        RunFxhost({"import", card.card(), dest.string(), "--no-history"}, card.place());
    EXPECT_NE(again.out.find("already there " + std::string(kPhoto) + " (as " +
                             (dest / kRenamed).string() + ")"),
              std::string::npos)
        << again.out;
}

}  // namespace
