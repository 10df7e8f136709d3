// The backups of one import, folder by folder, and where a file imported before is backed up
// from.
#include "host/import/import_backups.h"

#include <fmt/format.h>

#include "host/import/backup_copy.h"
#include "host/import/content_hash.h"
#include "host/import/import_plan.h"
#include "host/import/name_conflict.h"

namespace fs = std::filesystem;

bool BackupMaker::Wanted() const {
    return !settings_.backups.empty() && !settings_.dryRun;
}

MadeBackups BackupMaker::Make(const fs::path& first, const fs::path& below) const {
    MadeBackups made;
    for (const auto& root : settings_.backups) {
        const BackupOutcome outcome =
            MakeBackup(first, fs::path(root) / below, settings_.onConflict);
        BackupEvent backup{outcome.destination.string(), "copied", outcome.renamed, outcome.cause};
        if (outcome.result == BackupResult::AlreadyThere)
            backup.result = "already-there";
        if (outcome.result != BackupResult::Failed)
            made.copies.push_back({outcome.destination, outcome.readBack, outcome.identity});
        if (outcome.result == BackupResult::Failed) {
            backup.result = "failed";
            if (made.complete())
                made.failure = fmt::format("no backup in {}: {}", root, outcome.cause);
        }
        made.backups.push_back(backup);
    }
    return made;
}

bool BackupMaker::AllBackedUp(const fs::path& copy, const fs::path& below) const {
    for (const auto& root : settings_.backups) {
        if (CompareExisting(fs::path(root) / below, copy, true) != ExistingName::SameFile)
            return false;
    }
    return true;
}

// A backup folder new to this run gets its copy of a file imported before too, made from a
// recorded copy that still holds what was imported. It goes where that copy is below DEST_DIR,
// or, for a copy elsewhere, where this run's layout puts the file.
std::optional<KnownSource> BackupMaker::SourceOf(const std::vector<ImportRecord>& records,
                                                 const fs::path& target) const {
    for (const auto& record : records) {
        const auto inDestination = PathBelowRoot(record.destination, settings_.destination);
        const fs::path below = inDestination ? fs::path(*inDestination)
                                             : target.lexically_relative(settings_.destination);
        // A copy edited since would spread the edit: only what was imported is backed up.
        if (!AllBackedUp(record.destination, below)) {
            const auto hash = HashFile(record.destination);
            if (!hash || HashText(*hash) != record.hash)
                continue;
        }
        return KnownSource{&record, below};
    }
    return std::nullopt;
}

MadeBackups BackupMaker::Unmade(const std::string& cause) const {
    MadeBackups made;
    for (const auto& root : settings_.backups)
        made.backups.push_back({root, "failed", false, cause});
    made.failure = cause;
    return made;
}
