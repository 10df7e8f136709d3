// The engine's counts and the summary made of them.
#include <fmt/format.h>

#include <algorithm>

#include "host/console/interrupt.h"
#include "host/import/import_engine.h"

namespace {

// What became of a file whose original stayed, and why it stayed: "copied, original kept
// (the card is read-only)". A file that was already there was not copied by this run.
std::string KeptPhrase(const FileEvent& event) {
    const char* what = "already there";
    if (event.result == FileResult::Copied)
        what = "copied";
    else if (event.result == FileResult::WouldCopy)
        what = "to copy";
    else if (event.result == FileResult::ConflictSkipped)
        what = "skipped";
    return fmt::format("{}, original kept ({})", what, event.keptCause);
}

}  // namespace

void ImportEngine::Count(const FileEvent& event) {
    std::lock_guard guard(state_);
    ImportTally& t = tally_;
    switch (event.result) {
        case FileResult::Copied:
        case FileResult::WouldCopy:
            ++t.copied;
            t.bytesCopied += event.size;
            break;
        case FileResult::AlreadyThere:
            ++t.alreadyThere;
            break;
        case FileResult::AlreadyImported:
            ++t.alreadyImported;
            break;
        case FileResult::ConflictSkipped:
            break;
        case FileResult::Failed:
            ++t.failed;
            break;
        case FileResult::NotReached:
            break;
    }
    if (event.conflict != Conflict::None) {
        ++t.conflicts;
        t.conflictsRenamed +=
            event.conflict == Conflict::Renamed && event.result != FileResult::Failed;
        t.conflictsSkipped += event.conflict == Conflict::Skipped;
        t.conflictsFailed +=
            event.conflict == Conflict::Failed ||
            (event.conflict == Conflict::Renamed && event.result == FileResult::Failed);
        conflictPaths_.push_back(event.relative);
    }
    CountBackups(event);
    // The copy stands: the file keeps its result, the run is not done.
    if (!event.historyNote.empty())
        unrecorded_.push_back(event.relative);
    if (event.original == Original::Removed || event.original == Original::WouldRemove)
        ++t.removed;
    if (event.original == Original::Kept && event.result != FileResult::Failed) {
        ++t.originalsKept;
        const std::string kept = KeptPhrase(event);
        auto found = std::find_if(keptCauses_.begin(), keptCauses_.end(),
                                  [&](const auto& counted) { return counted.first == kept; });
        if (found == keptCauses_.end())
            keptCauses_.emplace_back(kept, 1);
        else
            ++found->second;
    }
}

// Called with state_ held. A file's backups come in the order of the folders.
void ImportEngine::CountBackups(const FileEvent& event) {
    for (std::size_t i = 0; i < event.backups.size() && i < backupTallies_.size(); ++i) {
        BackupTally& tally = backupTallies_[i];
        const std::string& result = event.backups[i].result;
        if (result == "copied")
            ++tally.copied;
        else if (result == "already-there")
            ++tally.alreadyThere;
        else
            ++tally.failed;
    }
}

ImportSummary ImportEngine::Summary() {
    std::lock_guard guard(state_);
    ImportSummary summary;
    summary.tally = tally_;
    ImportTally& t = summary.tally;
    // Whatever the run did not come to: the counts always add up to the listing.
    t.notReached =
        t.listed - (t.copied + t.alreadyThere + t.alreadyImported + t.conflictsSkipped + t.failed);
    summary.source = open_.volume.mountPath;
    summary.destination = settings_.destination;
    summary.dryRun = settings_.dryRun;
    summary.deleteAfter = settings_.deleteAfter;
    summary.interrupted = InterruptRequested() || stopRequested_;
    summary.signal = InterruptSignalName();
    summary.stoppedBy = stoppedBy_;
    summary.conflictPaths = conflictPaths_;
    summary.unrecorded = unrecorded_;
    summary.backups = backupTallies_;
    summary.cardIncomplete = !audit_.complete();
    summary.unreadableFolders = audit_.unreadable.size();
    summary.unlistedFiles = audit_.unlisted.size();
    for (const auto& [cause, count] : keptCauses_)
        summary.keptCauses.push_back(fmt::format("{} {}", count, cause));
    return summary;
}

int ImportEngine::ExitCode(const ImportSummary& summary) const {
    if (summary.interrupted)
        return kExitInterrupted;
    // A card emptied only in part must not pass for done: a script may format it next.
    const bool originalsKept =
        summary.deleteAfter && !summary.dryRun && summary.tally.originalsKept != 0;
    // A file the history misses would be imported again into another folder.
    const bool clean = summary.tally.failed == 0 && summary.stoppedBy.empty() &&
                       !summary.cardIncomplete && !originalsKept && summary.unrecorded.empty();
    return clean ? kExitOk : kExitFailed;
}
