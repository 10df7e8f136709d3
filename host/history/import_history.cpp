#include "host/history/import_history.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Waits this long for another fxhost that is writing its own record, unless
// USBSOURCE_HISTORY_WAIT_MS says otherwise.
constexpr int kBusyMilliseconds = 10'000;

// PRAGMA user_version of the schema this fxhost writes. 0: a history written before it was
// versioned, or a new database.
constexpr int kSchemaVersion = 1;

constexpr const char* kSchema =
    "CREATE TABLE imports ("
    "  id INTEGER PRIMARY KEY,"
    "  card_label TEXT NOT NULL,"
    "  volume TEXT NOT NULL,"
    "  card_path TEXT NOT NULL,"
    "  size INTEGER NOT NULL,"
    "  modified INTEGER NOT NULL,"
    "  hash TEXT NOT NULL,"
    "  destination TEXT NOT NULL,"
    "  imported_at INTEGER NOT NULL,"
    "  serial TEXT NOT NULL DEFAULT '');"
    "CREATE INDEX imports_by_card_file"
    "  ON imports (card_label, card_path, size, modified);";

int BusyMilliseconds() {
    const char* text = secure_getenv("USBSOURCE_HISTORY_WAIT_MS");
    if (text == nullptr)
        return kBusyMilliseconds;
    int milliseconds = 0;
    const char* end = text + std::strlen(text);
    const auto [past, parsed] = std::from_chars(text, end, milliseconds);
    return parsed == std::errc() && past == end && milliseconds >= 0 ? milliseconds
                                                                     : kBusyMilliseconds;
}

// Bindings and results of a prepared statement.
class StatementAccess {
  public:
    void Bind(int index, const std::string& text) {
        sqlite3_bind_text(statement_, index, text.c_str(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }
    void Bind(int index, int64_t value) { sqlite3_bind_int64(statement_, index, value); }
    std::string Text(int column) const {
        const auto* text = sqlite3_column_text(statement_, column);
        return text == nullptr ? std::string() : reinterpret_cast<const char*>(text);
    }

  protected:
    explicit StatementAccess(sqlite3_stmt* statement) : statement_(statement) {}
    sqlite3_stmt* statement_;
};

// A statement prepared for one use, finalized when it ends.
class Statement : public StatementAccess {
  public:
    Statement(sqlite3* db, const char* sql) : StatementAccess(nullptr) {
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK)
            statement_ = nullptr;
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    explicit operator bool() const { return statement_ != nullptr; }
    sqlite3_stmt* get() const { return statement_; }
};

// A kept statement's bindings and results for one use; reset for the next when it ends.
class Query : public StatementAccess {
  public:
    explicit Query(sqlite3_stmt* statement) : StatementAccess(statement) {}
    ~Query() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
};

// What went wrong, in the words of a person rather than of SQLite where they differ.
std::string Message(sqlite3* db) {
    switch (sqlite3_errcode(db)) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return fmt::format(
                "another program kept it locked for longer than fxhost waits ({:g} s)",
                BusyMilliseconds() / 1000.0);
        case SQLITE_READONLY:
            return "it is read-only";
        case SQLITE_FULL:
            return "the disk is full";
        default:
            return sqlite3_errmsg(db);
    }
}

bool Execute(sqlite3* db, const std::string& sql, std::string& error) {
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    error = Message(db);
    return false;
}

std::optional<int> UserVersion(sqlite3* db, std::string& error) {
    Statement query(db, "PRAGMA user_version");
    if (!query || sqlite3_step(query.get()) != SQLITE_ROW) {
        error = Message(db);
        return std::nullopt;
    }
    return sqlite3_column_int(query.get(), 0);
}

bool HasImportsTable(sqlite3* db) {
    Statement query(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'imports'");
    return query && sqlite3_step(query.get()) == SQLITE_ROW;
}

// A history written before cards were told apart by their serial gets the column, empty (not
// known) for its rows. An unversioned history may have it already.
bool AddSerialColumn(sqlite3* db, std::string& error) {
    if (Statement probe(db, "SELECT serial FROM imports LIMIT 0"); probe)
        return true;
    return Execute(db, "ALTER TABLE imports ADD COLUMN serial TEXT NOT NULL DEFAULT ''", error);
}

// Each step takes a history of its index's version to the next.
using Migration = bool (*)(sqlite3*, std::string&);
constexpr Migration kMigrations[] = {AddSerialColumn};
static_assert(std::size(kMigrations) == kSchemaVersion);

bool RefuseNewer(int version, std::string& error) {
    if (version <= kSchemaVersion)
        return false;
    error = fmt::format(
        "it was written by a newer fxhost (history version {}; this one knows up to {}) and is "
        "left as it is",
        version, kSchemaVersion);
    return true;
}

// Within one transaction that holds the write lock: another fxhost opening the history at the
// same time waits, then finds it already done.
bool Upgrade(sqlite3* db, std::string& error) {
    if (!Execute(db, "BEGIN IMMEDIATE", error))
        return false;
    auto version = UserVersion(db, error);
    bool done = version && !RefuseNewer(*version, error);
    if (done && *version < kSchemaVersion) {
        if (*version == 0 && !HasImportsTable(db)) {
            done = Execute(db, kSchema, error);
        } else {
            for (int step = *version; done && step < kSchemaVersion; ++step)
                done = kMigrations[step](db, error);
        }
        done = done && Execute(db, fmt::format("PRAGMA user_version = {}", kSchemaVersion), error);
    }
    if (done && Execute(db, "COMMIT", error))
        return true;
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

// Outside any transaction: SQLite cannot change the journal mode inside one. The change
// turns the pragma's read lock into a write lock, which SQLite refuses at once, without
// waiting, while another opener does the same (both would wait forever). That one then makes
// the change: the second attempt finds it made, or waits for it to be.
bool UseWriteAheadLog(sqlite3* db, std::string& error) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (Execute(db, "PRAGMA journal_mode=WAL", error))
            return Execute(db, "PRAGMA synchronous=FULL", error);
        if (sqlite3_errcode(db) != SQLITE_BUSY)
            return false;
    }
    return false;
}

// A history of the current version is only read here: opening it takes no write lock, so
// another program writing it does not hold up the import. A newer one is not even read on.
bool PrepareSchema(sqlite3* db, std::string& error) {
    const auto version = UserVersion(db, error);
    if (!version || RefuseNewer(*version, error) || !UseWriteAheadLog(db, error))
        return false;
    return *version == kSchemaVersion || Upgrade(db, error);
}

}  // namespace

fs::path ImportHistory::DefaultPath() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    fs::path base;
    if (dataHome != nullptr && *dataHome == '/') {
        base = dataHome;
    } else if (home != nullptr && *home != '\0') {
        base = fs::path(home) / ".local/share";
    } else {
        return {};
    }
    return base / "usbsource" / "imports.sqlite";
}

std::unique_ptr<ImportHistory> ImportHistory::Open(const fs::path& path, std::string& error) {
    std::error_code made;
    if (path.has_parent_path())
        fs::create_directories(path.parent_path(), made);
    sqlite3* db = nullptr;
    const int opened =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (opened != SQLITE_OK) {
        error = db != nullptr ? Message(db) : sqlite3_errstr(opened);
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, BusyMilliseconds());
    if (!PrepareSchema(db, error)) {
        sqlite3_close(db);
        return nullptr;
    }
    return std::unique_ptr<ImportHistory>(new ImportHistory(db, path));
}

ImportHistory::~ImportHistory() {
    sqlite3_finalize(find_);
    sqlite3_close(db_);
}

std::vector<ImportRecord> ImportHistory::Find(const CardIdentity& card, const std::string& cardPath,
                                              uint64_t size, int64_t modified) {
    std::vector<ImportRecord> found;
    if (find_ == nullptr &&
        sqlite3_prepare_v3(db_,
                           "SELECT hash, destination, imported_at FROM imports WHERE card_label = "
                           "?1 AND card_path = ?2 AND size = ?3 AND modified = ?4 "
                           "AND (serial = ?5 OR serial = '' OR ?5 = '') "
                           "ORDER BY imported_at DESC, id DESC",
                           -1, SQLITE_PREPARE_PERSISTENT, &find_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(find_);
        find_ = nullptr;
        return found;
    }
    Query query(find_);
    query.Bind(1, card.label);
    query.Bind(2, cardPath);
    query.Bind(3, static_cast<int64_t>(size));
    query.Bind(4, modified);
    query.Bind(5, card.serial);
    while (sqlite3_step(find_) == SQLITE_ROW) {
        found.push_back({cardPath, size, modified, query.Text(0), query.Text(1),
                         sqlite3_column_int64(find_, 2)});
    }
    return found;
}

bool ImportHistory::Record(const CardIdentity& card, const ImportRecord& record,
                           std::string& error) {
    // A single statement is its own transaction: committed whole, or not at all.
    Statement insert(db_,
                     "INSERT INTO imports (card_label, volume, card_path, size, modified, hash, "
                     "destination, imported_at, serial) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
                     "?9)");
    if (!insert) {
        error = Message(db_);
        return false;
    }
    insert.Bind(1, card.label);
    insert.Bind(2, card.volume);
    insert.Bind(3, record.cardPath);
    insert.Bind(4, static_cast<int64_t>(record.size));
    insert.Bind(5, record.modified);
    insert.Bind(6, record.hash);
    insert.Bind(7, record.destination);
    insert.Bind(8, record.importedAt);
    insert.Bind(9, card.serial);
    if (sqlite3_step(insert.get()) != SQLITE_DONE) {
        error = Message(db_);
        return false;
    }
    return true;
}
