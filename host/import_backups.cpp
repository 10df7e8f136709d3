// The engine's backups: a further copy of each imported file in every --backup folder, and
// the removal of its original once all of them are made.
#include <fmt/format.h>
#include <sys/stat.h>

#include <ctime>

#include "host/backup_copy.h"
#include "host/content_hash.h"
#include "host/import_engine.h"

namespace fs = std::filesystem;

bool ImportEngine::CopyToBackups(const PlannedItem& planned, FileEvent& event) {
    if (settings_.backups.empty() || settings_.dryRun)
        return true;
    const fs::path below = planned.target.lexically_relative(settings_.destination);
    bool all = true;
    for (const auto& root : settings_.backups) {
        const BackupOutcome outcome = MakeBackup(planned.target, fs::path(root) / below,
                                                 settings_.onConflict, settings_.verify);
        BackupEvent backup{outcome.destination.string(), "copied", outcome.renamed, outcome.cause};
        if (outcome.result == BackupResult::AlreadyThere)
            backup.result = "already-there";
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

void ImportEngine::RemoveAfterBackups(const PlannedItem& planned, FileEvent& event) {
    event.original = Original::Kept;
    if (!removalsAllowed_) {
        event.keptCause = KeptCause(planned);
        return;
    }
    // The copies were made from the file as listed; one that changed since is not theirs.
    struct stat status {};
    if (lstat(planned.item->path.c_str(), &status) != 0 ||
        static_cast<uint64_t>(status.st_size) != planned.item->size ||
        status.st_mtim.tv_sec != planned.cardModified) {
        event.keptCause = "the card file changed since it was listed";
        return;
    }
    if (planned.item->item->Delete() == FX_OK) {
        event.original = Original::Removed;
        return;
    }
    event.keptCause = KeptCause(planned);
}

bool ImportEngine::AllBackedUp(const fs::path& copy) const {
    const fs::path below = copy.lexically_relative(settings_.destination);
    for (const auto& root : settings_.backups) {
        if (CompareExisting(fs::path(root) / below, copy, false) != ExistingName::SameFile)
            return false;
    }
    return true;
}

// A backup folder new to this run gets its copy of a file imported before too, made from the
// recorded copy below DEST_DIR while that copy still holds what was imported.
bool ImportEngine::BackUpKnownFile(PlannedItem& planned, FileEvent& event) {
    if (settings_.backups.empty() || settings_.dryRun)
        return true;
    for (const auto& record : planned.imported) {
        if (!PathBelowRoot(record.destination, settings_.destination))
            continue;
        // A copy edited since would spread the edit: only what was imported is backed up.
        if (!AllBackedUp(record.destination)) {
            const auto hash = HashFile(record.destination);
            if (!hash || HashText(*hash) != record.hash)
                continue;
        }
        planned.target = record.destination;
        event.destination = record.destination;
        if (!CopyToBackups(planned, event))
            return false;
        RecordBackups(event, record);
        return true;
    }
    // Nothing to back up from: the file is short of its backups, as after a failed copy.
    const std::string cause = "its recorded copy in DEST_DIR is missing or changed";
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
        std::string error;
        if (!services_.history->Record(card_, record, error)) {
            event.historyNote = "not recorded in the history: " + error;
            return;
        }
    }
}
