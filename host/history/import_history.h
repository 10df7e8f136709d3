// The import history: every file imported, kept in an SQLite database so that a card file
// imported once is known again even after its copy was renamed or moved. One transaction per
// file, written only after its copy is complete: a crash loses at most a record, never leaves
// one for a copy that does not exist.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Which card a file came from. The library names a volume by its label and mount path only;
// the file system's serial, where the system knows it, tells apart cards labelled alike.
struct CardIdentity {
    std::string label;
    std::string volume;       // the mount path
    std::string serial = {};  // empty: unknown
};

struct ImportRecord {
    std::string cardPath;  // below the card root
    uint64_t size = 0;
    int64_t modified = 0;  // the card file's modification time, seconds since 1970
    std::string hash;      // HashText of the copy's content
    std::string destination;
    int64_t importedAt = 0;
};

class ImportHistory {
  public:
    // Opens or creates the database (and its folder), bringing an older schema up to date;
    // nullptr with `error` set when it cannot, or when a newer fxhost wrote it.
    static std::unique_ptr<ImportHistory> Open(const std::filesystem::path& path,
                                               std::string& error);
    // $XDG_DATA_HOME/usbsource/imports.sqlite, or ~/.local/share/... without it; empty when
    // neither variable is set.
    static std::filesystem::path DefaultPath();

    ~ImportHistory();
    ImportHistory(const ImportHistory&) = delete;
    ImportHistory& operator=(const ImportHistory&) = delete;

    // Earlier imports of the same card file (same card, path, size and time), newest first. The
    // same card: the same label, and the same serial unless one of the two is unknown.
    std::vector<ImportRecord> Find(const CardIdentity& card, const std::string& cardPath,
                                   uint64_t size, int64_t modified);
    // One committed transaction; false with `error` set, in plain words, when it could not be
    // written (after waiting for another program that holds the database).
    bool Record(const CardIdentity& card, const ImportRecord& record, std::string& error);
    const std::filesystem::path& path() const { return path_; }

  private:
    ImportHistory(sqlite3* db, std::filesystem::path path) : db_(db), path_(std::move(path)) {}
    sqlite3* db_;
    std::filesystem::path path_;
    // Prepared on the first Find and kept: a page asks for dozens of files at once.
    sqlite3_stmt* find_ = nullptr;
};
