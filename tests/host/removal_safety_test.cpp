// Imports with --delete-after whose copies are not what they seem: a destination or backup
// that is the card or the first copy under another name, a backup holding another photo under
// the same name, size and time. Each ends with every photo's bytes on the card or in as many
// distinct off-card copies as the summary counts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/host/card_fixture.h"
#include "tests/host/import_json.h"

namespace fs = std::filesystem;

namespace {

struct Place {
    fs::path dest;
    std::vector<std::string> backups;
};

struct UnsafeCase {
    const char* name;
    // Prepares DEST_DIR and the backups in `work` for the card at `card`.
    std::function<Place(const fs::path& work, const fs::path& card)> prepare;
    const char* keptCause;  // a part of what every original's line says
};

TEST(FxhostRemovalSafety, ACopyThatIsTheCardOrAnotherCopyNeverCountsForARemoval) {
    const UnsafeCase cases[] = {
        {"DEST_DIR/DCIM links into the card's DCIM",
         [](const fs::path& work, const fs::path& card) {
             fs::create_directories(work / "dest");
             fs::create_directory_symlink(card / "DCIM", work / "dest/DCIM");
             return Place{work / "dest", {}};
         },
         "on the card itself"},
        {"the backup is DEST_DIR under another name",
         [](const fs::path& work, const fs::path&) {
             fs::create_directories(work / "dest");
             fs::create_directory_symlink(work / "dest", work / "backup");
             return Place{work / "dest", {(work / "backup").string()}};
         },
         "same file as another of its copies"},
    };
    for (const UnsafeCase& row : cases) {
        SCOPED_TRACE(row.name);
        CardFixture card;
        const Place place = row.prepare(card.work(), card.cardPath());
        std::vector<std::string> arguments = {"import",  card.card(),    place.dest.string(),
                                              "--json",  "--no-history", "--delete-after",
                                              "--verify"};
        for (const auto& backup : place.backups) {
            arguments.push_back("--backup");
            arguments.push_back(backup);
        }
        const FxhostRun run = RunFxhost(arguments, card.place());
        EXPECT_NE(run.exitCode, 0) << run.out << run.err;
        if (run.exitCode == 2)
            continue;  // refused before anything was created: nothing to look at
        EXPECT_EQ(Summary(run)["removed"], 0) << run.out;
        for (const auto& file : CardFixture::Media()) {
            EXPECT_EQ(ReadFile(card.cardPath() / file.relative), file.contents) << file.relative;
            const auto event = FileEvent(run, file.relative);
            EXPECT_EQ(event["original"], "kept") << event;
            EXPECT_NE(event["keptCause"].get<std::string>().find(row.keptCause), std::string::npos)
                << event;
        }
    }
}

// A second camera's IMG_0001.JPG of the same size and time in the backup folder is another
// photo: the backup gets this one beside it, and only then does the original go.
TEST(FxhostRemovalSafety, ABackupOfTheSameNameSizeAndTimeCountsOnlyWithEqualContent) {
    CardFixture card;
    const fs::path dest = card.Dest();
    const fs::path backup = card.Dest("backup");
    const FixtureFile& photo = CardFixture::Media()[0];
    const std::string other = PatternBytes(photo.contents.size(), 7);
    fs::create_directories((backup / photo.relative).parent_path());
    { std::ofstream(backup / photo.relative, std::ios::binary) << other; }
    const fs::file_time_type time = fs::last_write_time(card.cardPath() / photo.relative);
    fs::last_write_time(backup / photo.relative, time);

    const FxhostRun run = RunFxhost({"import", card.card(), dest.string(), "--json", "--no-history",
                                     "--delete-after", "--backup", backup.string()},
                                    card.place());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(ReadFile(backup / photo.relative), other) << "the other photo stays as it was";
    const fs::path beside = backup / fs::path(photo.relative).parent_path() / "IMG_0001_2.JPG";
    EXPECT_EQ(ReadFile(beside), photo.contents);
    EXPECT_EQ(FileEvent(run, photo.relative)["backups"][0]["destination"], beside.string());
    EXPECT_EQ(FileEvent(run, photo.relative)["original"], "removed");
    EXPECT_EQ(Summary(run)["removed"], CardFixture::Media().size());
}

}  // namespace
