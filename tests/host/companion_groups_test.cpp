// A raw, the JPEG of its pair and its sidecar are one group: one stem for all of them, chosen
// where no member's name holds a different file, or no copy at all.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "tests/host/card_fixture.h"
#include "tests/host/import_json.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t kCardTime = 1718446000;
constexpr const char* kFolder = "DCIM/100CANON";
const std::vector<std::string> kMembers = {".CR3", ".JPG", ".XMP"};

std::string CardContents(const std::string& extension) {
    return "card file IMG_0100" + extension;
}

std::string Member(const std::string& extension) {
    return std::string(kFolder) + "/IMG_0100" + extension;
}

void AddGroup(CardFixture& card) {
    for (const auto& extension : kMembers)
        card.AddFile(Member(extension), CardContents(extension), kCardTime);
}

void Put(const fs::path& file, const std::string& contents, int64_t modified) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << contents;
    fs::last_write_time(file, std::chrono::file_clock::from_sys(
                                  std::chrono::sys_seconds(std::chrono::seconds(modified))));
}

std::set<std::string> NamesIn(const fs::path& folder) {
    std::set<std::string> names;
    if (fs::exists(folder)) {
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
    }
    return names;
}

void ExpectCountsAddUp(const FxhostRun& run, const std::string& name) {
    const auto summary = Summary(run);
    EXPECT_EQ(summary["copied"].get<int>() + summary["alreadyThere"].get<int>() +
                  summary["alreadyImported"].get<int>() + summary["conflictsSkipped"].get<int>() +
                  summary["failed"].get<int>(),
              summary["listed"].get<int>())
        << name << ": the counts add up";
}

TEST(FxhostCompanionGroups, AConflictOnAnyMemberMovesOrStopsTheWholeGroup) {
    struct Case {
        const char* what;
        std::vector<std::string> different;  // names in the folder held by other files
        std::vector<std::string> same;       // names holding the card file's copy already
        const char* policy;
        int exitCode;
        const char* status;  // of every member
        const char* stem;    // where the whole group lands; nullptr: nowhere
        bool backup = false;
        std::vector<std::string> differentInBackup = {};
    };
    const Case cases[] = {
        {"the sidecar only", {"IMG_0100.XMP"}, {}, "rename", 0, "copied", "IMG_0100_2"},
        {"the main file only", {"IMG_0100.CR3"}, {}, "rename", 0, "copied", "IMG_0100_2"},
        {"the JPEG of the pair", {"IMG_0100.JPG"}, {}, "rename", 0, "copied", "IMG_0100_2"},
        {"main file and sidecar",
         {"IMG_0100.CR3", "IMG_0100.XMP"},
         {},
         "rename",
         0,
         "copied",
         "IMG_0100_2"},
        {"one member's _2 taken too",
         {"IMG_0100.XMP", "IMG_0100_2.JPG"},
         {},
         "rename",
         0,
         "copied",
         "IMG_0100_3"},
        // Copied again beside its sidecar rather than left beside a different one.
        {"main file already there, sidecar taken",
         {"IMG_0100.XMP"},
         {"IMG_0100.CR3"},
         "rename",
         0,
         "copied",
         "IMG_0100_2"},
        {"the sidecar only, with a backup",
         {"IMG_0100.XMP"},
         {},
         "rename",
         0,
         "copied",
         "IMG_0100_2",
         true},
        {"the sidecar's name taken in the backup only",
         {},
         {},
         "rename",
         0,
         "copied",
         "IMG_0100_2",
         true,
         {"IMG_0100.XMP"}},
        {"the sidecar only, skip", {"IMG_0100.XMP"}, {}, "skip", 0, "conflict-skipped", nullptr},
        {"main file already there, skip",
         {"IMG_0100.XMP"},
         {"IMG_0100.CR3"},
         "skip",
         0,
         "conflict-skipped",
         nullptr},
        {"the sidecar only, fail", {"IMG_0100.XMP"}, {}, "fail", 1, "failed", nullptr},
    };
    for (const auto& row : cases) {
        const std::string name = row.what;
        CardFixture card;
        AddGroup(card);
        const fs::path dest = card.Dest();
        const fs::path backup = card.Dest("backup");
        const fs::path folder = dest / kFolder;
        for (const auto& taken : row.different) Put(folder / taken, "another file", kCardTime + 9);
        for (const auto& taken : row.differentInBackup)
            Put(backup / kFolder / taken, "another file", kCardTime + 9);
        for (const auto& there : row.same)
            Put(folder / there, CardContents(fs::path(there).extension().string()), kCardTime);
        const std::set<std::string> before = NamesIn(folder);
        std::set<std::string> after = before;
        if (row.stem != nullptr) {
            for (const auto& extension : kMembers) after.insert(row.stem + extension);
        }
        std::vector<std::string> import = {"import", card.card(),     dest.string(), "--no-history",
                                           "--json", "--on-conflict", row.policy};
        if (row.backup)
            import.insert(import.end(), {"--backup", backup.string()});
        std::vector<std::string> dryRun = import;
        dryRun.push_back("--dry-run");

        const FxhostRun foreseen = RunFxhost(dryRun, card.place());
        const FxhostRun run = RunFxhost(import, card.place());
        EXPECT_EQ(run.exitCode, row.exitCode) << name << run.out << run.err;
        EXPECT_EQ(foreseen.exitCode, row.exitCode) << name << foreseen.out;
        for (const auto& extension : kMembers) {
            const auto file = FileEvent(run, Member(extension));
            const auto would = FileEvent(foreseen, Member(extension));
            EXPECT_EQ(file["status"], row.status) << name << file;
            EXPECT_EQ(would["status"], row.stem ? "would-copy" : row.status) << name << would;
            if (row.stem != nullptr) {
                EXPECT_EQ(file["destination"], (folder / (row.stem + extension)).string()) << name;
                EXPECT_EQ(ReadFile(folder / (row.stem + extension)), CardContents(extension))
                    << name;
            }
            EXPECT_EQ(would["destination"], file["destination"]) << name << ": as foreseen";
        }
        // Nothing replaced, nothing of the group beside a different file.
        EXPECT_EQ(NamesIn(folder), after) << name;
        for (const auto& taken : row.different)
            EXPECT_EQ(ReadFile(folder / taken), "another file") << name;
        if (row.backup) {
            std::set<std::string> backedUp(row.differentInBackup.begin(),
                                           row.differentInBackup.end());
            for (const auto& extension : kMembers) backedUp.insert(row.stem + extension);
            EXPECT_EQ(NamesIn(backup / kFolder), backedUp) << name << ": the names of DEST_DIR";
        }
        const auto summary = Summary(run);
        EXPECT_EQ(summary["conflicts"], 3) << name;
        const std::string policy = row.policy;
        EXPECT_EQ(summary["conflictsRenamed"], policy == "rename" ? 3 : 0) << name;
        EXPECT_EQ(summary["conflictsSkipped"], policy == "skip" ? 3 : 0) << name;
        EXPECT_EQ(summary["conflictsFailed"], policy == "fail" ? 3 : 0) << name;
        ExpectCountsAddUp(run, name);
        ExpectCountsAddUp(foreseen, name + ", dry run");

        if (row.stem == nullptr)
            continue;
        // Run again: the group is found where the first run put it.
        const FxhostRun again = RunFxhost(import, card.place());
        EXPECT_EQ(again.exitCode, 0) << name << again.out;
        for (const auto& extension : kMembers)
            EXPECT_EQ(FileEvent(again, Member(extension))["status"], "already-there") << name;
        EXPECT_EQ(Summary(again)["conflicts"], 0) << name;
        EXPECT_EQ(NamesIn(folder), after) << name;
    }
}

// The text says why a file whose own name was free went under a new one.
TEST(FxhostCompanionGroups, AMemberMovedForAnothersNameSaysWhose) {
    CardFixture card;
    AddGroup(card);
    const fs::path dest = card.Dest();
    const fs::path folder = dest / kFolder;
    Put(folder / "IMG_0100.XMP", "another file", kCardTime + 9);
    const FxhostRun run =
        RunFxhost({"import", card.card(), dest.string(), "--no-history"}, card.place());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(
        run.out.find("copied  " + Member(".CR3") + " as " + (folder / "IMG_0100_2.CR3").string() +
                     " (22 B; a different file is at " + (folder / "IMG_0100.XMP").string() +
                     ", where its companion goes)"),
        std::string::npos)
        << run.out;
    EXPECT_NE(
        run.out.find("copied  " + Member(".XMP") + " as " + (folder / "IMG_0100_2.XMP").string() +
                     " (22 B; a different file has its name)"),
        std::string::npos)
        << run.out;
}

// Two card folders that a layout puts into one: a name that this run's first group takes is
// a conflict for the second group, whichever of its members meets it, and the dry run says so.
TEST(FxhostCompanionGroups, ANameTakenByAnEarlierGroupOfTheRunMovesTheNextGroupWhole) {
    CardFixture card;
    card.AddFile("DCIM/100CANON/IMG_0100.JPG", "first camera's photo", kCardTime);
    card.AddFile("DCIM/100CANON/IMG_0100.XMP", "first camera's sidecar", kCardTime);
    card.AddFile("DCIM/101CANON/IMG_0100.CR3", "second camera's raw", kCardTime);
    card.AddFile("DCIM/101CANON/IMG_0100.XMP", "second camera's sidecar!", kCardTime);
    const fs::path dest = card.Dest();
    const std::vector<std::string> import = {"import",       card.card(), dest.string(), "--json",
                                             "--no-history", "--layout",  "{name}"};
    std::vector<std::string> dryRun = import;
    dryRun.push_back("--dry-run");
    const FxhostRun foreseen = RunFxhost(dryRun, card.place());
    const FxhostRun run = RunFxhost(import, card.place());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const auto stem = [&run](const std::string& relative) {
        return fs::path(FileEvent(run, relative)["destination"].get<std::string>()).stem();
    };
    // Each group under one stem; the two groups under two.
    EXPECT_EQ(stem("DCIM/100CANON/IMG_0100.JPG"), stem("DCIM/100CANON/IMG_0100.XMP"));
    EXPECT_EQ(stem("DCIM/101CANON/IMG_0100.CR3"), stem("DCIM/101CANON/IMG_0100.XMP"));
    const std::set<fs::path> stems = {stem("DCIM/100CANON/IMG_0100.JPG"),
                                      stem("DCIM/101CANON/IMG_0100.CR3")};
    EXPECT_EQ(stems, (std::set<fs::path>{"IMG_0100", "IMG_0100_2"}));
    for (const auto& file : FileEvents(run)) {
        const std::string relative = file["relative"];
        EXPECT_EQ(ReadFile(file["destination"].get<std::string>()),
                  ReadFile(card.cardPath() / relative))
            << relative;
        EXPECT_EQ(FileEvent(foreseen, relative)["destination"], file["destination"])
            << relative << ": as foreseen";
    }
    EXPECT_EQ(Summary(run)["conflictsRenamed"], 2);
    ExpectCountsAddUp(run, "real run");
}

// A main file the history knows keeps its recorded copy: a companion new to the import goes
// beside that copy, or, when a different file holds that name, fails and stays on the card.
TEST(FxhostCompanionGroups, ACompanionOfAnImportedFileGoesBesideItsRecordedCopyOrNowhere) {
    struct Case {
        const char* what;
        const char* takenBefore;  // held by a different file before the first import
        const char* takenAfter;   // held by a different file after it
        int exitCode;
        const char* status;       // of the sidecar
        const char* sidecarName;  // where it lands; nullptr: nowhere
    };
    const Case cases[] = {
        {"the raw was renamed", "IMG_0100.CR3", nullptr, 0, "copied", "IMG_0100_2.XMP"},
        {"an editor's sidecar stands there", nullptr, "IMG_0100.XMP", 1, "failed", nullptr},
    };
    for (const auto& row : cases) {
        CardFixture card;
        card.AddFile(Member(".CR3"), CardContents(".CR3"), kCardTime);
        card.AddFile(Member(".XMP"), CardContents(".XMP"), kCardTime);
        const fs::path dest = card.Dest();
        const fs::path folder = dest / kFolder;
        const fs::path history = card.work() / "history.sqlite";
        if (row.takenBefore != nullptr)
            Put(folder / row.takenBefore, "another file", kCardTime + 9);
        const std::vector<std::string> first = {"import",    card.card(),     dest.string(),
                                                "--formats", "cr3",           "--no-companions",
                                                "--history", history.string()};
        ASSERT_EQ(RunFxhost(first, card.place()).exitCode, 0) << row.what;
        if (row.takenAfter != nullptr)
            Put(folder / row.takenAfter, "another file", kCardTime + 9);
        const std::set<std::string> before = NamesIn(folder);

        const FxhostRun run = RunFxhost(
            {"import", card.card(), dest.string(), "--json", "--history", history.string()},
            card.place());
        EXPECT_EQ(run.exitCode, row.exitCode) << row.what << run.out << run.err;
        EXPECT_EQ(FileEvent(run, Member(".CR3"))["status"], "already-imported") << row.what;
        const auto sidecar = FileEvent(run, Member(".XMP"));
        EXPECT_EQ(sidecar["status"], row.status) << row.what << sidecar;
        std::set<std::string> after = before;
        if (row.sidecarName != nullptr) {
            after.insert(row.sidecarName);
            EXPECT_EQ(ReadFile(folder / row.sidecarName), CardContents(".XMP")) << row.what;
        } else {
            EXPECT_NE(sidecar["cause"].get<std::string>().find("--again"), std::string::npos)
                << sidecar;
        }
        EXPECT_EQ(NamesIn(folder), after) << row.what;
        ExpectCountsAddUp(run, row.what);
    }
}

}  // namespace
