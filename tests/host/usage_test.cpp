/*
 * Checks the command line contract of fxhost: which status a refusal gives, what its message
 * names, and that a run which is refused or cannot start leaves no folder behind. Where a source
 * is needed, a test builds a CardFixture, puts its destinations in the fixture's work folder and
 * passes its place to RunFxhost. Status 2 stands for bad usage here and 1 for a run that fails for
 * another reason, such as a library that does not load.
 */
#include <gtest/gtest.h>

#include "tests/host/card_fixture.h"

namespace {

TEST(FxhostUsage, BadArgumentsEndWithStatusTwoAndSayWhatWasWrong) {
    CardFixture card;
    const std::string dest = card.Dest().string();
    const std::string aFile = (card.cardPath() / CardFixture::Others().front().relative).string();
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // Each message is a part of the stderr text expected for its row. aFile exists on the card, so
    // it is a file where a folder is needed, and aFile/below has a file for a parent.
    const std::vector<Case> cases = {
        {{"import", card.card(), aFile}, "is not a folder"},
        {{"import", card.card(), aFile + "/below"}, "is a file"},
        {{"import", card.card(), ""}, "DEST_DIR is empty"},
        {{"import", card.card(), dest, "--formats", "jpg,toolongext"}, "bad format"},
        {{"import", card.card(), dest, "--formats", "j*g"}, "patterns are not supported"},
        {{"import", card.card(), dest, "--on-conflict", "replace"}, "--on-conflict"},
        // One folder per --backup: a second word is no second backup.
        {{"import", card.card(), dest, "--backup", dest + "-b1", "b2"}, "b2"},
        {{"import", card.card()}, "DEST_DIR"},
        {{"imprt", card.card(), dest}, "unknown command \"imprt\""},
        {{"wach", dest}, "Commands: sources, list, import, watch,"},
        // A bad layout is refused before DEST_DIR is made.
        {{"import", card.card(), dest + "/new", "--layout", "{year}/{month}"}, "bad --layout"},
        {{"watch", dest + "/new", "--layout", "{yaer}/{name}"}, "bad --layout"},
        {{"list", card.card(), "--files", "--all"}, "excludes"},
        {{"sources", "--no-such-option"}, "--no-such-option"},
        {{}, "subcommand"},
    };
    for (const auto& row : cases) {
        const FxhostRun run = RunFxhost(row.arguments, card.place());
        const std::string name = ::testing::PrintToString(row.arguments);
        EXPECT_EQ(run.exitCode, 2) << name << ": " << run.out << run.err;
        EXPECT_NE(run.err.find(row.message), std::string::npos) << name << ": " << run.err;
        // The refusal has to come from checking the arguments: the name of a failed system call in
        // the message would mean that fxhost had already tried to make the folder.
        EXPECT_EQ(run.err.find("mkdir"), std::string::npos) << name << ": " << run.err;
    }
    // The rows share dest, so one look after the loop covers them all. is_empty throws for a
    // missing path, so dest has to exist already.
    EXPECT_TRUE(std::filesystem::is_empty(dest)) << "nothing imported by a refused command";
}

TEST(FxhostUsage, ImportCreatesAMissingDestinationWithItsParentsAndSaysSo) {
    CardFixture card;
    // Neither new nor new/deeper exists, so the import has to make two levels.
    const auto dest = card.work() / "new" / "deeper";
    // The dry run goes first: after the import the folders would exist and there would be nothing
    // left to announce.
    const FxhostRun dry =
        RunFxhost({"import", card.card(), dest.string(), "--dry-run"}, card.place());
    EXPECT_EQ(dry.exitCode, 0) << dry.out << dry.err;
    EXPECT_NE(dry.out.find("would create the destination"), std::string::npos) << dry.out;
    EXPECT_FALSE(std::filesystem::exists(card.work() / "new")) << "a dry run creates nothing";

    const FxhostRun run = RunFxhost({"import", card.card(), dest.string()}, card.place());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("created the destination " + dest.string()), std::string::npos)
        << run.out;
    // With no --layout given, a file keeps its path below the card.
    EXPECT_TRUE(std::filesystem::exists(dest / CardFixture::Media().front().relative));
}

TEST(FxhostUsage, BackupTakesOneFolderAndLeavesSourceAndDestination) {
    CardFixture card;
    const auto dest = card.work() / "photos";
    const auto backup = card.work() / "backup";
    // --backup stands before the two positional words here: if it took more than one word, it
    // would swallow the source and the destination.
    const FxhostRun run = RunFxhost(
        {"import", "--backup", backup.string(), card.card(), dest.string(), "--no-history"},
        card.place());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    for (const auto& file : CardFixture::Media()) {
        EXPECT_EQ(ReadFile(dest / file.relative), file.contents) << file.relative;
        EXPECT_EQ(ReadFile(backup / file.relative), file.contents) << file.relative;
    }
}

TEST(FxhostUsage, ARunThatCannotStartCreatesNoFolder) {
    CardFixture card;
    const auto dest = card.work() / "new-dest";
    const auto backup = card.work() / "new-backup";
    const std::string aFile = (card.cardPath() / CardFixture::Others().front().relative).string();
    // The status differs by row: a bad layout shows in the arguments and gives 2, while the
    // history cannot be opened because its parent is a file, which shows only at run time and
    // gives 1.
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"import", card.card(), dest.string(), "--layout", "{bogus}"}, 2, "bad --layout"},
        // Found only once the card is open.
        {{"import", card.card(), dest.string(), "--history", aFile + "/imports.sqlite"},
         1,
         "cannot open the import history"},
    };
    for (const auto& row : cases) {
        for (const bool dryRun : {false, true}) {
            // A fresh copy for each run, so that --backup and --dry-run do not pile up in the row.
            auto arguments = row.arguments;
            arguments.insert(arguments.end(), {"--backup", backup.string()});
            if (dryRun)
                arguments.push_back("--dry-run");
            const FxhostRun run = RunFxhost(arguments, card.place());
            const std::string name = ::testing::PrintToString(arguments);
            EXPECT_EQ(run.exitCode, row.exitCode) << name << ": " << run.out << run.err;
            EXPECT_NE(run.err.find(row.message), std::string::npos) << name << ": " << run.err;
            // Part of the dry run's "would create the destination": a run that cannot start must
            // not promise the folder either.
            EXPECT_EQ(run.out.find("create the destination"), std::string::npos)
                << name << ": " << run.out;
            EXPECT_FALSE(std::filesystem::exists(dest)) << name;
            EXPECT_FALSE(std::filesystem::exists(backup)) << name;
        }
    }
}

TEST(FxhostUsage, UnknownSourceIsAUsageErrorThatNamesTheVolumesAndCreatesNothing) {
    CardFixture card;
    const auto dest = card.work() / "new";
    const auto backup = card.work() / "backup";
    // A path and a bare name, since a source may be given either way.
    for (const std::string& source : {std::string("/no/such/card"), std::string("NOSUCHCARD")}) {
        const FxhostRun run =
            RunFxhost({"import", source, dest.string(), "--backup", backup.string()}, card.place());
        EXPECT_EQ(run.exitCode, 2) << source << ": " << run.err;
        EXPECT_NE(run.err.find("not found"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(card.card()), std::string::npos) << "lists what there is";
        EXPECT_FALSE(std::filesystem::exists(dest)) << source << ": a mistyped source";
        EXPECT_FALSE(std::filesystem::exists(backup)) << source;
    }
}

TEST(FxhostUsage, ErrorsAreJsonWithJson) {
    CardFixture card;
    const std::string aFile = (card.cardPath() / CardFixture::Others().front().relative).string();
    const FxhostRun run = RunFxhost({"import", card.card(), aFile, "--json"}, card.place());
    EXPECT_EQ(run.exitCode, 2);
    // With --json the error moves to stdout as a single event and stderr stays empty, so a program
    // reading stdout needs no second stream.
    EXPECT_EQ(run.err, "");
    const auto lines = run.JsonLines();
    ASSERT_EQ(lines.size(), 1u) << run.out;
    EXPECT_EQ(lines[0]["event"], "error");
    EXPECT_NE(lines[0]["message"].get<std::string>().find("is not a folder"), std::string::npos);
}

TEST(FxhostUsage, ALibraryThatCannotBeLoadedIsNamed) {
    CardFixture card;
    const FxhostRun run =
        RunFxhost({"sources", "--plugin", "/no/such/libusbsource.so"}, card.place());
    // The arguments are well formed and only the loading fails, so the status is 1 and not 2.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("/no/such/libusbsource.so"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--plugin"), std::string::npos) << run.err;
}

TEST(FxhostUsage, EveryCommandHasHelpAndAnUnknownOneNamesThemAll) {
    const std::vector<std::string> commands = {"sources", "list", "import", "watch",
                                               "delete",  "demo", "serve"};
    for (const auto& command : commands) {
        // An empty place instead of a fixture's: help has to work without any card.
        const FxhostRun run = RunFxhost({command, "--help"}, {});
        EXPECT_EQ(run.exitCode, 0) << command;
        EXPECT_NE(run.out.find("fxhost " + command), std::string::npos) << run.out;
    }
    // What a script may test for, the commands that say more than 0 or 2 give.
    for (const char* command : {"list", "import", "watch", "delete"}) {
        const FxhostRun run = RunFxhost({command, "--help"}, {});
        EXPECT_NE(run.out.find("Exit status: 0 when"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("2 for bad usage"), std::string::npos) << run.out;
    }
    // "wach" does not contain "watch", so echoing the mistyped word cannot satisfy the search for
    // that command below.
    const FxhostRun unknown = RunFxhost({"wach"}, {});
    EXPECT_EQ(unknown.exitCode, 2);
    for (const auto& command : commands)
        EXPECT_NE(unknown.err.find(command), std::string::npos) << command << ": " << unknown.err;
}

}  // namespace
