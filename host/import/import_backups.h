// The backups of one import: a further copy of each imported file in every --backup folder,
// made from its first copy (the card is read once). It says what each folder received and
// which copies count towards the removal of the original; the engine records and reports them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/history/import_history.h"
#include "host/import/import_events.h"
#include "host/import/import_settings.h"
#include "host/import/original_removal.h"

// What one file's backups came to.
struct MadeBackups {
    std::vector<BackupEvent> backups;  // one per backup folder, in their order
    std::vector<CountedCopy> copies;   // those made or found, which vouch for the original
    std::string failure;               // why the first folder short of its backup lacks it
    bool complete() const { return failure.empty(); }
};

// The recorded copy a file imported before is backed up from, and where it goes below each
// backup folder.
struct KnownSource {
    const ImportRecord* record = nullptr;
    std::filesystem::path below;
};

class BackupMaker {
  public:
    explicit BackupMaker(const ImportSettings& settings) : settings_(settings) {}

    // False in a dry run or without --backup folders: nothing to make.
    bool Wanted() const;
    // A backup of the first copy `first`, at `below` in each backup folder.
    MadeBackups Make(const std::filesystem::path& first, const std::filesystem::path& below) const;
    // For a file the history knows, copied by this run's layout to `target`: the first of its
    // `records` that still holds what was imported, or none.
    std::optional<KnownSource> SourceOf(const std::vector<ImportRecord>& records,
                                        const std::filesystem::path& target) const;
    // Every backup folder short of its copy, for `cause`.
    MadeBackups Unmade(const std::string& cause) const;

  private:
    // Whether every backup folder holds at `below` a file of the size and time of `copy`.
    bool AllBackedUp(const std::filesystem::path& copy, const std::filesystem::path& below) const;

    const ImportSettings& settings_;
};
