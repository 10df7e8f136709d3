// The engine's backups: a further copy of each imported file in every --backup folder, and
// the removal of its original once all of them are made.
#include <fmt/format.h>

#include <ctime>

#include "host/import/backup_copy.h"
#include "host/import/content_hash.h"
#include "host/import/import_engine.h"

namespace fs = std::filesystem;

bool ImportEngine::CopyToBackups(const PlannedItem& planned, FileEvent& event) {
    if (settings_.backups.empty() || settings_.dryRun)
        return true;
    return CopyToBackups(planned.target, planned.target.lexically_relative(settings_.destination),
                         event);
}

bool ImportEngine::CopyToBackups(const fs::path& from, const fs::path& below, FileEvent& event) {
    bool all = true;
    for (const auto& root : settings_.backups) {
        const BackupOutcome outcome =
            MakeBackup(from, fs::path(root) / below, settings_.onConflict);
        BackupEvent backup{outcome.destination.string(), "copied", outcome.renamed, outcome.cause};
        if (outcome.result == BackupResult::AlreadyThere)
            backup.result = "already-there";
        if (outcome.result != BackupResult::Failed)
            backupCopies_.push_back({outcome.destination, outcome.readBack, outcome.identity});
        if (outcome.result == BackupResult::Failed) {
            backup.result = "failed";
            // The first copy is there either way: say so, as the file now counts as failed.
            const char* first = event.result == FileResult::Copied ? "copied" : "already there";
            if (all)
                event.cause =
                    fmt::format("{}, but no backup in {}: {}", first, root, outcome.cause);
            all = false;
        }
        event.backups.push_back(backup);
    }
    // Imported only when every copy is: the file fails, and its original stays.
    if (!all)
        event.result = FileResult::Failed;
    return all;
}

void ImportEngine::RemoveAfterBackups(PlannedItem& planned, FileEvent& event) {
    // The first copy is read back past the caches by the unit; the backups' own read-backs
    // were made as they were written.
    RemoveVouchedOriginal(planned, event, planned.target);
}

bool ImportEngine::AllBackedUp(const fs::path& copy, const fs::path& below) const {
    for (const auto& root : settings_.backups) {
        if (CompareExisting(fs::path(root) / below, copy, true) != ExistingName::SameFile)
            return false;
    }
    return true;
}

// A backup folder new to this run gets its copy of a file imported before too, made from a
// recorded copy that still holds what was imported. It goes where that copy is below DEST_DIR,
// or, for a copy elsewhere, where this run's layout puts the file.
bool ImportEngine::BackUpKnownFile(const PlannedItem& planned, FileEvent& event) {
    if (settings_.backups.empty() || settings_.dryRun)
        return true;
    for (const auto& record : planned.imported) {
        const auto inDestination = PathBelowRoot(record.destination, settings_.destination);
        const fs::path below = inDestination
                                   ? fs::path(*inDestination)
                                   : planned.target.lexically_relative(settings_.destination);
        // A copy edited since would spread the edit: only what was imported is backed up.
        if (!AllBackedUp(record.destination, below)) {
            const auto hash = HashFile(record.destination);
            if (!hash || HashText(*hash) != record.hash)
                continue;
        }
        event.destination = record.destination;
        if (!CopyToBackups(record.destination, below, event))
            return false;
        RecordBackups(event, record);
        return true;
    }
    // Nothing to back up from: the file is short of its backups, as after a failed copy.
    const std::string cause = "its recorded copies are missing or changed";
    for (const auto& root : settings_.backups)
        event.backups.push_back({root, "failed", false, cause});
    event.result = FileResult::Failed;
    event.cause =
        fmt::format("imported before, but no backup made: {} (--again imports it anew)", cause);
    return false;
}

void ImportEngine::RecordBackups(FileEvent& event, ImportRecord record) {
    if (services_.history == nullptr)
        return;
    record.importedAt = std::time(nullptr);
    for (const auto& backup : event.backups) {
        if (backup.result != "copied")
            continue;
        record.destination = backup.destination;
        if (!WriteRecord(record, event))
            return;
    }
}
