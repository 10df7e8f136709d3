/*
 * Keeps the history of imported files in an SQLite database, one row per copy made. Open creates
 * the file or brings an older one up to date and returns the object that owns the connection; Find
 * looks up earlier copies of a card file, and Record adds one. The small statement classes tie
 * finalizing or resetting a statement to the end of a scope.
 */
#include "host/import_history.h"

#include <cstdlib>

namespace fs = std::filesystem;

namespace {

// Waits this long for another fxhost that is writing its own record.
constexpr int kBusyMilliseconds = 10'000;

// Run at every Open, hence IF NOT EXISTS. Nothing makes rows unique, so a file imported twice has
// two. The index leaves out serial, so it can also be created on an older table before
// AddSerialColumn has run.
constexpr const char* kSchema =
    "PRAGMA journal_mode=WAL;"
    "PRAGMA synchronous=FULL;"
    "CREATE TABLE IF NOT EXISTS imports ("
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
    "CREATE INDEX IF NOT EXISTS imports_by_card_file"
    "  ON imports (card_label, card_path, size, modified);";

// Bindings and results of a prepared statement.
class StatementAccess {
  public:
    // Parameters count from 1, result columns from 0. SQLITE_TRANSIENT makes SQLite take its own
    // copy, so the string may end before the statement runs.
    void Bind(int index, const std::string& text) {
        sqlite3_bind_text(statement_, index, text.c_str(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }
    void Bind(int index, int64_t value) { sqlite3_bind_int64(statement_, index, value); }
    std::string Text(int column) const {
        // SQLite's pointer is good only until the next step or reset, so the text is copied out;
        // NULL becomes an empty string.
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
    // Finalizing a null pointer does nothing, so a failed prepare needs no special case. Copying
    // is ruled out because two owners would finalize the same statement.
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
    // An unfinished statement would keep its read transaction open, and a reset alone does not
    // clear the bound values.
    ~Query() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
};

// To be called before any other call on the connection, which could replace the message.
std::string Message(sqlite3* db) {
    return sqlite3_errmsg(db);
}

// A history written before cards were told apart by their serial gets the column, empty (not
// known) for its rows.
bool AddSerialColumn(sqlite3* db, char** message) {
    // Preparing is enough to tell: with no such column the prepare fails, and no row is read.
    if (Statement probe(db, "SELECT serial FROM imports LIMIT 0"); probe)
        return true;
    return sqlite3_exec(db, "ALTER TABLE imports ADD COLUMN serial TEXT NOT NULL DEFAULT ''",
                        nullptr, nullptr, message) == SQLITE_OK;
}

}  // namespace

fs::path ImportHistory::DefaultPath() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    fs::path base;
    // A relative XDG_DATA_HOME is ignored: with "data" there and HOME=/home/u the result is
    // /home/u/.local/share/usbsource/imports.sqlite. With neither variable usable the path is
    // empty.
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
    // An error here is not reported by itself; the open below then fails and supplies the message.
    if (path.has_parent_path())
        fs::create_directories(path.parent_path(), made);
    sqlite3* db = nullptr;
    const int opened =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (opened != SQLITE_OK) {
        // SQLite usually gives a handle even when opening fails, which holds the message and must
        // still be closed. It is null only when no memory was left for it.
        error = db != nullptr ? Message(db) : sqlite3_errstr(opened);
        sqlite3_close(db);
        return nullptr;
    }
    // Set before the schema runs, since that may already have to wait for another process's lock.
    sqlite3_busy_timeout(db, kBusyMilliseconds);
    char* message = nullptr;
    if (sqlite3_exec(db, kSchema, nullptr, nullptr, &message) != SQLITE_OK ||
        !AddSerialColumn(db, &message)) {
        // The message is read before the connection closes. It can be null when SQLite had no text
        // to give, and otherwise belongs to SQLite's allocator, hence sqlite3_free.
        error = message != nullptr ? message : Message(db);
        sqlite3_free(message);
        sqlite3_close(db);
        return nullptr;
    }
    return std::unique_ptr<ImportHistory>(new ImportHistory(db));
}

ImportHistory::~ImportHistory() {
    // The statement goes first: sqlite3_close refuses to close a connection that still has one.
    sqlite3_finalize(find_);
    sqlite3_close(db_);
}

std::vector<ImportRecord> ImportHistory::Find(const CardIdentity& card, const std::string& cardPath,
                                              uint64_t size, int64_t modified) {
    std::vector<ImportRecord> found;
    // Prepared at the first call and kept for the rest, as Find may be asked once per file. An
    // empty serial on either side matches any: serial A1 finds rows with A1 or none, but not B2.
    // The newest record comes first, with id settling equal times. If the prepare fails the answer
    // is the same as for a file never imported.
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
    // An INSERT returns no rows, so anything but SQLITE_DONE is a failure, and the row was not
    // added.
    if (sqlite3_step(insert.get()) != SQLITE_DONE) {
        error = Message(db_);
        return false;
    }
    return true;
}
