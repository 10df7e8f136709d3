// The import history: a card file imported once is known again, wherever its copy went, and
// a record exists only for a copy that was completed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <fstream>
#include <latch>
#include <thread>

#include "host/history/import_history.h"
#include "tests/host/card_fixture.h"
#include "tests/host/import_json.h"
#include "tests/support/path_watch.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A run in the fixture's place keeps its history here when neither --history nor --no-history is
// given. The tests open the file directly with SQLite, so they see what was stored and not what
// fxhost says of it.
fs::path HistoryOf(const CardFixture& card) {
    return card.work() / "data" / "usbsource" / "imports.sqlite";
}

// Rows of the history whose destination starts with `prefix`.
int Records(const fs::path& history, const std::string& prefix) {
    sqlite3* db = nullptr;
    // Stays -1 when the database cannot be opened or gives no row, so a missing history is not
    // taken for one with 0 matching records.
    int count = -1;
    // Read-only and without the create flag: asking about a history that does not exist must fail
    // here rather than leave an empty database behind.
    if (sqlite3_open_v2(history.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* query = nullptr;
        // Comparing substr takes the prefix literally, where LIKE would read an underscore or a
        // percent sign in a path as a wildcard. Longer names match too: the prefix /w/dest also
        // counts records below /w/dest2.
        sqlite3_prepare_v2(db, "SELECT count(*) FROM imports WHERE substr(destination, 1, ?1) = ?2",
                           -1, &query, nullptr);
        // This length is in bytes while substr counts the characters of a text, so the prefix has
        // to be ASCII for the two to agree.
        sqlite3_bind_int(query, 1, static_cast<int>(prefix.size()));
        sqlite3_bind_text(query, 2, prefix.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(query) == SQLITE_ROW)
            count = sqlite3_column_int(query, 0);
        sqlite3_finalize(query);
    }
    // SQLite hands out a handle even when opening failed, and closing a null one does nothing, so
    // the close stands outside the branch.
    sqlite3_close(db);
    return count;
}

// The first column of the first row of `sql`, as text; empty when there is none.
std::string QueryText(const fs::path& history, const char* sql) {
    sqlite3* db = nullptr;
    std::string text;
    if (sqlite3_open_v2(history.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &query, nullptr);
        // An SQL NULL comes as a null pointer, which std::string must not be built from; it ends
        // as empty text, like a missing row. The text is copied here because sqlite3_finalize
        // frees the column's memory.
        if (sqlite3_step(query) == SQLITE_ROW && sqlite3_column_text(query, 0) != nullptr)
            text = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
        sqlite3_finalize(query);
    }
    sqlite3_close(db);
    return text;
}

// WAL mode is stored in the database file itself, so a new read-only connection sees the mode that
// fxhost left.
std::string JournalMode(const fs::path& history) {
    return QueryText(history, "PRAGMA journal_mode");
}

// Runs `sql` on the database, creating it; false with the test failed when it cannot.
bool Execute(const fs::path& history, const std::string& sql) {
    sqlite3* db = nullptr;
    // sqlite3_exec runs the statements of `sql` one after the other and stops at the first that
    // fails; when the opening failed it is not called.
    const bool done = sqlite3_open(history.c_str(), &db) == SQLITE_OK &&
                      sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    // The message belongs to the connection, so it has to be read before the close below.
    EXPECT_TRUE(done) << sqlite3_errmsg(db) << " in " << sql;
    sqlite3_close(db);
    return done;
}

// The history as fxhost wrote it before cards were told apart by their serial, with one row.
constexpr const char* kHistoryBeforeSerials =
    "CREATE TABLE imports ("
    "  id INTEGER PRIMARY KEY, card_label TEXT NOT NULL, volume TEXT NOT NULL,"
    "  card_path TEXT NOT NULL, size INTEGER NOT NULL, modified INTEGER NOT NULL,"
    "  hash TEXT NOT NULL, destination TEXT NOT NULL, imported_at INTEGER NOT NULL);"
    "CREATE INDEX imports_by_card_file ON imports (card_label, card_path, size, modified);"
    "INSERT INTO imports (card_label, volume, card_path, size, modified, hash, destination,"
    "  imported_at) VALUES ('TESTCARD', '/media/TESTCARD', 'DCIM/100TEST/IMG_0001.JPG', 10, 20,"
    "  'abc', '/photos/IMG_0001.JPG', 30);";

// One history serves three runs. After the rename nothing is left at the destination, so in the
// second run only the records can account for the three files; the third run overrides them with
// --again.
TEST(FxhostHistory, AnEarlierImportIsKnownAfterItsCopiesWereMovedAndAgainImportsIt) {
    CardFixture card;
    const fs::path dest = card.Dest();
    ASSERT_EQ(RunFxhost({"import", card.card(), dest.string()}, card.place()).exitCode, 0);
    // One record for each fixture file; the exit code alone would not show that the history was
    // written.
    EXPECT_EQ(Records(HistoryOf(card), dest.string()), 3);
    // The photographer sorted the import into an album.
    fs::rename(dest / "DCIM", card.work() / "album");

    const FxhostRun known =
        RunFxhost({"import", card.card(), dest.string(), "--json"}, card.place());
    EXPECT_EQ(known.exitCode, 0) << known.err;
    EXPECT_EQ(Summary(known)["alreadyImported"], 3);
    EXPECT_EQ(Summary(known)["copied"], 0);
    EXPECT_FALSE(fs::exists(dest / "DCIM"));

    const FxhostRun again =
        RunFxhost({"import", card.card(), dest.string(), "--json", "--again"}, card.place());
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(Summary(again)["copied"], 3);
    // The bytes are compared because a count of 3 copied says nothing about what the new files
    // hold.
    for (const auto& file : CardFixture::Media()) {
        EXPECT_EQ(ReadFile(dest / file.relative), file.contents) << file.relative;
    }
}

// The three copies are put into three states: the first edited, the second deleted, the third
// untouched. Only the third still proves that its original can go; for the other two the card may
// hold the last good version.
TEST(FxhostHistory, DeleteAfterRemovesAKnownOriginalOnlyWhileItsRecordedCopyIsIntact) {
    CardFixture card;
    const fs::path dest = card.Dest();
    ASSERT_EQ(RunFxhost({"import", card.card(), dest.string()}, card.place()).exitCode, 0);
    const auto& media = CardFixture::Media();
    // Opening for output truncates, so the copy now holds just these 12 bytes under its old name.
    std::ofstream(dest / media[0].relative, std::ios::binary) << "edited since";
    fs::remove(dest / media[1].relative);

    // A dry run says what it would remove and removes nothing.
    const FxhostRun dry =
        RunFxhost({"import", card.card(), dest.string(), "--json", "--delete-after", "--dry-run"},
                  card.place());
    // In a dry run `removed` counts what would go: 1 here, while the loop below still finds the
    // three originals on the card.
    EXPECT_EQ(Summary(dry)["removed"], 1) << dry.out;
    EXPECT_EQ(FileEvent(dry, media[2].relative)["original"], "would-remove");
    for (const auto& file : media) EXPECT_TRUE(fs::exists(card.cardPath() / file.relative));

    const FxhostRun run =
        RunFxhost({"import", card.card(), dest.string(), "--json", "--delete-after"}, card.place());
    // With --delete-after a kept original is enough for exit code 1, even when no copy failed.
    EXPECT_EQ(run.exitCode, 1) << "originals kept: the card is not empty" << run.out << run.err;
    const auto summary = Summary(run);
    EXPECT_EQ(summary["alreadyImported"], 3);
    EXPECT_EQ(summary["removed"], 1);
    EXPECT_EQ(summary["originalsKept"], 2);
    // The edited copy and the missing one give the same cause. With the one removed below, the two
    // kept originals add up to the three known files.
    for (int i : {0, 1}) {
        EXPECT_TRUE(fs::exists(card.cardPath() / media[i].relative)) << media[i].relative;
        EXPECT_EQ(FileEvent(run, media[i].relative)["keptCause"],
                  "its recorded copy is missing or changed");
    }
    EXPECT_FALSE(fs::exists(card.cardPath() / media[2].relative));
    EXPECT_EQ(ReadFile(dest / media[2].relative), media[2].contents);
}

// The second card's photo matches the first card's record by label, path, size and time, so the
// history takes it for imported. The original must still be compared with the recorded copy before
// it is deleted, and its different bytes keep it on the card.
TEST(FxhostHistory, DeleteAfterKeepsAnOriginalThatDiffersFromItsRecordedCopy) {
    // Two cards of one label (cameras name every card alike), each with an IMG_0001.JPG of the
    // same size and time but another photo.
    CardFixture first;
    CardFixture second;
    const FixtureFile& photo = CardFixture::Media().front();
    // The size is the same here and the time on the next line, so nothing but reading the bytes
    // tells the two photos apart.
    const std::string other = PatternBytes(photo.contents.size(), 99);
    second.AddFile(photo.relative, other, photo.modified);
    const fs::path history = first.work() / "shared.sqlite";
    const fs::path dest = first.Dest();
    ASSERT_EQ(RunFxhost({"import", first.card(), dest.string(), "--history", history.string()},
                        first.place())
                  .exitCode,
              0);

    const FxhostRun run = RunFxhost({"import", second.card(), dest.string(), "--history",
                                     history.string(), "--delete-after", "--json"},
                                    second.place());
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    const auto file = FileEvent(run, photo.relative);
    EXPECT_EQ(file["original"], "kept") << file;
    EXPECT_EQ(file["keptCause"], "it differs from its recorded copy; --again imports it");
    EXPECT_EQ(ReadFile(second.cardPath() / photo.relative), other) << "the only copy of it";
    // Of the second card's 3 files one differs; the other 2 equal the recorded copies in the first
    // card's destination.
    EXPECT_EQ(Summary(run)["removed"], 2) << "the files that are the recorded ones go";
}

// Each row imports a first card, then a second one with the same history, whose photo has the same
// path, size and time but other bytes. Two different serials make the record another card's, and
// the photo is copied; equal serials, or an unknown one, leave it already imported.
TEST(FxhostHistory, CardsLabelledAlikeAreToldApartByTheirSerial) {
    const FixtureFile& photo = CardFixture::Media().front();
    struct Case {
        const char* name;
        const char* firstSerial;
        const char* secondSerial;
        const char* status;  // of the second card's photo
    };
    const Case cases[] = {
        {"two cards", "1A2B-3C4D", "5E6F-7081", "copied"},
        {"the same card again", "1A2B-3C4D", "1A2B-3C4D", "already-imported"},
        // Where the system knows no serial, the label and the file decide.
        {"serial unknown then", "", "5E6F-7081", "already-imported"},
    };
    for (const auto& row : cases) {
        CardFixture first;
        CardFixture second;
        // The third row passes an empty serial, which makes the first card one whose serial the
        // system does not know when its record is written.
        first.SetSerial(row.firstSerial);
        second.SetSerial(row.secondSerial);
        // The bytes differ in the row of the same card too, and yet it expects already-imported:
        // without --delete-after the status follows the match with the record, not the contents.
        const std::string other = PatternBytes(photo.contents.size(), 98);
        second.AddFile(photo.relative, other, photo.modified);
        const fs::path history = first.work() / "shared.sqlite";
        const fs::path dest = first.Dest();
        ASSERT_EQ(RunFxhost({"import", first.card(), dest.string(), "--history", history.string()},
                            first.place())
                      .exitCode,
                  0)
            << row.name;
        // Into another folder: only the history can call it imported.
        const fs::path elsewhere = first.Dest("elsewhere");
        const FxhostRun run = RunFxhost(
            {"import", second.card(), elsewhere.string(), "--history", history.string(), "--json"},
            second.place());
        EXPECT_EQ(run.exitCode, 0) << row.name << run.err;
        EXPECT_EQ(FileEvent(run, photo.relative)["status"], row.status) << row.name;
        if (std::string(row.status) == "copied") {
            // EXPECT_TRUE on the comparison prints only the row's name on a failure, where
            // EXPECT_EQ would print both photos.
            EXPECT_TRUE(ReadFile(elsewhere / photo.relative) == other) << row.name;
        }
    }
}

// Three runs, each with its own destination: one with a history file named, one with --no-history,
// and one whose history cannot be opened and which must therefore import nothing.
TEST(FxhostHistory, LivesWhereHistoryNamesItAndNowhereWithNoHistory) {
    CardFixture card;
    const fs::path elsewhere = card.work() / "elsewhere" / "h.sqlite";
    EXPECT_EQ(
        RunFxhost({"import", card.card(), card.Dest("a").string(), "--history", elsewhere.string()},
                  card.place())
            .exitCode,
        0);
    // The recorded destinations are absolute paths, so the prefix "/" matches all three records.
    EXPECT_EQ(Records(elsewhere, "/"), 3);
    EXPECT_EQ(JournalMode(elsewhere), "wal");
    EXPECT_EQ(
        RunFxhost({"import", card.card(), card.Dest("b").string(), "--no-history"}, card.place())
            .exitCode,
        0);
    // Checked after both runs, so it shows that neither --history nor --no-history leaves a
    // database at the default place.
    EXPECT_FALSE(fs::exists(HistoryOf(card)));
    // The card's folder is passed as the history file, and SQLite cannot open a folder as a
    // database.
    const FxhostRun refused = RunFxhost(
        {"import", card.card(), card.Dest("c").string(), "--history", card.card()}, card.place());
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("cannot open the import history"), std::string::npos) << refused.err;
    // is_empty throws for a missing path, so this also needs the destination folder to exist. It
    // stays empty only if the history is opened before the first copy.
    EXPECT_TRUE(fs::is_empty(card.work() / "c")) << "nothing imported without its history";
}

// The order under test is copy first, record second. Holding the database stretches the moment
// between the two until the process can be killed in it; a record written before its copy would
// show up in the counts at the end.
TEST(FxhostHistory, ACrashBetweenTheCopyAndItsRecordLeavesNoRecord) {
    CardFixture card;
    ASSERT_EQ(
        RunFxhost({"import", card.card(), card.Dest("first").string()}, card.place()).exitCode, 0);
    // Another writer holds the database: fxhost copies the first file, then waits to record it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(HistoryOf(card).c_str(), &db), SQLITE_OK);
    // IMMEDIATE takes the write lock now and not at the first write. In WAL mode readers still get
    // through, so the run can open and search the history, and only its own record has to wait.
    ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const fs::path dest = card.Dest("second");
    const fs::path copy = dest / CardFixture::Media().front().relative;
    // Without --again the three files would count as already imported, nothing would be copied,
    // and the wait below would run out.
    FxhostProcess process({"import", card.card(), dest.string(), "--again"}, card.place());
    // The process is killed as soon as the name exists, and the contents are compared afterwards.
    // That holds only if a copy gets its final name once it is complete.
    ASSERT_TRUE(WaitUntilExists(copy, std::chrono::minutes(1))) << "the first copy never appeared";
    // The crash: the copy is complete, its record not written.
    kill(process.pid(), SIGKILL);
    // The process has to be gone before the ROLLBACK below frees the lock; one still alive could
    // then write the record after all.
    process.Wait();
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);

    EXPECT_EQ(ReadFile(copy), CardFixture::Media().front().contents);
    EXPECT_EQ(Records(HistoryOf(card), dest.string()), 0);
    // The three records of the first import survive the kill. They also show that the 0 above
    // comes from a readable database.
    EXPECT_EQ(Records(HistoryOf(card), (card.work() / "first").string()), 3);
}

// Eight threads open one database of the old form at the same moment. Whichever comes first
// migrates it; the others must wait for that and then find it done, without failing and without
// migrating it again.
TEST(FxhostHistory, AnOldHistoryOpenedByManyAtOnceIsMigratedOnceAndKeepsItsRecords) {
    TempDir work;
    const fs::path old = work.path() / "old.sqlite";
    ASSERT_TRUE(Execute(old, kHistoryBeforeSerials));
    constexpr int kOpeners = 8;
    // Each thread counts down and blocks until all eight have arrived, so that the Open calls
    // overlap instead of running one after the other.
    std::latch start(kOpeners);
    // One slot for each thread, here and in `opened`: the threads write to different elements and
    // need no lock.
    std::vector<std::string> errors(kOpeners);
    std::vector<std::unique_ptr<ImportHistory>> opened(kOpeners);
    {
        // A jthread joins when it is destroyed, so the end of this block waits for all eight
        // before their results are read.
        std::vector<std::jthread> openers;
        for (int i = 0; i < kOpeners; ++i) {
            openers.emplace_back([&, i] {
                start.arrive_and_wait();
                opened[i] = ImportHistory::Open(old, errors[i]);
            });
        }
    }
    for (int i = 0; i < kOpeners; ++i) EXPECT_NE(opened[i], nullptr) << i << ": " << errors[i];
    opened.clear();

    const fs::path fresh = work.path() / "fresh.sqlite";
    std::string error;
    ASSERT_NE(ImportHistory::Open(fresh, error), nullptr) << error;
    // Comparing with a fresh database checks for the current version without naming its number, so
    // the test holds when the version is raised.
    EXPECT_EQ(QueryText(old, "PRAGMA user_version"), QueryText(fresh, "PRAGMA user_version"));
    // 0 is what SQLite reports when no version was set, as in the old form above. Without this
    // line two unset versions would pass as equal.
    EXPECT_NE(QueryText(old, "PRAGMA user_version"), "0");
    EXPECT_EQ(QueryText(old,
                        "SELECT count(*) FROM pragma_table_info('imports') WHERE name = "
                        "'serial'"),
              "1");
    // The old record is kept, its card's serial not known.
    const auto found =
        ImportHistory::Open(old, error)
            ->Find({"TESTCARD", "/media/TESTCARD"}, "DCIM/100TEST/IMG_0001.JPG", 10, 20);
    // Find was given label, path, size 10 and time 20 as in the old row, but no serial. The check
    // is an ASSERT because the lines below index found[0].
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].hash, "abc");
    EXPECT_EQ(found[0].destination, "/photos/IMG_0001.JPG");
    EXPECT_EQ(found[0].importedAt, 30);
}

TEST(FxhostHistory, AHistoryOfANewerFxhostIsRefusedAndLeftAsItIs) {
    CardFixture card;
    const fs::path newer = card.work() / "newer.sqlite";
    ASSERT_TRUE(Execute(newer, "PRAGMA user_version = 99; CREATE TABLE imports (x);"));
    // The whole file is kept for the comparison at the end: a refusal that had first changed the
    // version, a table or the journal mode would show as different bytes.
    const std::string before = ReadFile(newer);
    const FxhostRun run = RunFxhost(
        {"import", card.card(), card.Dest().string(), "--history", newer.string()}, card.place());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("cannot open the import history " + newer.string() +
                           ": it was written by a newer fxhost (history version 99"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(fs::is_empty(card.work() / "dest")) << "nothing imported without its history";
    EXPECT_EQ(ReadFile(newer), before);
    // A -wal file beside the database would mean that it had been opened in WAL mode before its
    // version was refused.
    EXPECT_FALSE(fs::exists(newer.string() + "-wal"));
}

// How often `text` occurs in `in`.
int Occurrences(const std::string& in, const std::string& text) {
    int count = 0;
    // The search goes on behind each match, so overlapping ones are not counted: "aa" occurs once
    // in "aaa". `text` must not be empty, or the search would stay in one place and never end.
    for (auto at = in.find(text); at != std::string::npos; at = in.find(text, at + text.size()))
        ++count;
    return count;
}

// The history is locked from before the run to its end, so copies succeed while no record can be
// written. The run must go on through all files, report the cause once, list the files without a
// record and end with 1.
TEST(FxhostHistory, RecordsThatCannotBeWrittenFailTheRunYetKeepWhatTheFilesBecame) {
    struct Case {
        const char* name;
        bool json;
        bool known;  // imported before: the run only makes a backup of each
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"text", false, false, {}},
        {"json", true, false, {}},
        {"json, delete after backups", true, false, {"--delete-after", "--backup", "backup"}},
        {"json, known files get a backup", true, true, {"--delete-after", "--backup", "backup"}},
    };
    // The variable holds for the whole table and is passed on to fxhost: 100 ms is the 0.1 s named
    // in `cause`.
    const ScopedEnv shortWait("USBSOURCE_HISTORY_WAIT_MS", "100");
    const std::string cause = "another program kept it locked for longer than fxhost waits (0.1 s)";
    for (const auto& row : cases) {
        CardFixture card;
        const fs::path dest = card.Dest();
        const fs::path history = HistoryOf(card);
        std::string error;
        // Creates the history before it is locked. The returned object is dropped at once, so this
        // connection is closed again when the holder opens its own.
        ASSERT_NE(ImportHistory::Open(history, error), nullptr) << error;
        if (row.known) {
            ASSERT_EQ(RunFxhost({"import", card.card(), dest.string()}, card.place()).exitCode, 0);
        }
        // Another program holds the history for as long as the run lasts.
        sqlite3* holder = nullptr;
        ASSERT_EQ(sqlite3_open(history.c_str(), &holder), SQLITE_OK);
        // In WAL mode even EXCLUSIVE shuts out only writers. The run can still read the history,
        // which the row with known files needs to recognise them.
        ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        std::vector<std::string> arguments = {"import", card.card(), dest.string()};
        arguments.insert(arguments.end(), row.options.begin(), row.options.end());
        if (row.json)
            arguments.push_back("--json");
        // The table cannot know the fixture's folders, so its word "backup" becomes a real path
        // here. "--backup" is a different string and stays as it is.
        for (auto& argument : arguments)
            if (argument == "backup")
                argument = card.Dest("backup").string();
        const FxhostRun run = RunFxhost(arguments, card.place());
        sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(holder);

        EXPECT_EQ(run.exitCode, 1) << row.name << run.out << run.err;
        const std::string named =
            "cannot write to the import history " + history.string() + ": " + cause;
        std::vector<std::string> unrecorded;
        for (const auto& file : CardFixture::Media()) unrecorded.push_back(file.relative);
        if (row.json) {
            // Three files go without a record, but the cause is one and the same, so a single
            // error event is expected and not three.
            int errors = 0;
            for (const auto& line : run.JsonLines())
                if (line["event"] == "error") {
                    ++errors;
                    EXPECT_EQ(line["message"], named) << row.name;
                }
            EXPECT_EQ(errors, 1) << row.name << run.out;
            const auto summary = Summary(run);
            // Files imported before count as alreadyImported, the others as copied. With failed
            // and notReached at 0, a record that cannot be written is not counted as a failed
            // file.
            EXPECT_EQ(summary[row.known ? "alreadyImported" : "copied"], 3) << row.name;
            EXPECT_EQ(summary["failed"], 0) << row.name;
            EXPECT_EQ(summary["notReached"], 0) << row.name;
            EXPECT_EQ(summary["unrecorded"], unrecorded) << row.name;
            for (const auto& file : unrecorded)
                EXPECT_EQ(FileEvent(run, file)["history"], "not recorded in the history")
                    << row.name;
        } else {
            EXPECT_EQ(Occurrences(run.err, cause), 1) << run.err;
            EXPECT_NE(run.err.find(named), std::string::npos) << run.err;
            EXPECT_NE(run.out.find("3 copied"), std::string::npos) << run.out;
            EXPECT_NE(run.out.find("3 files not recorded in the import history"), std::string::npos)
                << run.out;
            for (const auto& file : unrecorded)
                EXPECT_NE(run.out.find("not recorded: " + file), std::string::npos) << run.out;
        }
        // Each row that has options has --delete-after and a backup among them, so their presence
        // decides both checks below.
        const bool deleteAfter = !row.options.empty();
        for (const auto& file : CardFixture::Media()) {
            EXPECT_EQ(ReadFile(dest / file.relative), file.contents) << row.name;
            if (deleteAfter) {
                EXPECT_EQ(ReadFile(card.work() / "backup" / file.relative), file.contents);
            }
            // The record is bookkeeping: proven copies still let the original go.
            EXPECT_EQ(fs::exists(card.cardPath() / file.relative), !deleteAfter) << row.name;
        }
        // The backup copies leave no record in any row. In the row with known files the 3 for the
        // destination come from the import made before the lock.
        EXPECT_EQ(Records(history, (card.work() / "backup").string()), 0) << row.name;
        EXPECT_EQ(Records(history, dest.string()), row.known ? 3 : 0) << row.name;
    }
}

}  // namespace
