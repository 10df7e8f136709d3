// The engine's backups: a further copy of each imported file in every --backup folder, and
// the removal of its original once all of them are made.
#include <fmt/format.h>
#include <sys/stat.h>

#include "host/backup_copy.h"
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
