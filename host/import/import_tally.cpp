// The counts of one import and the summary made of them.
#include "host/import/import_tally.h"

#include <fmt/format.h>

#include <algorithm>

#include "host/client/source_opening.h"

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

ImportTallyKeeper::ImportTallyKeeper(std::string source, const ImportSettings& settings)
    : source_(std::move(source)), settings_(settings) {}

void ImportTallyKeeper::Begin(uint64_t listed) {
    std::lock_guard guard(mutex_);
    for (const auto& folder : settings_.backups) backupTallies_.push_back({folder});
    tally_.listed = listed;
}

void ImportTallyKeeper::SetListed(uint64_t listed) {
    std::lock_guard guard(mutex_);
    tally_.listed = listed;
}

void ImportTallyKeeper::NoteAudit(const CardAudit& audit) {
    std::lock_guard guard(mutex_);
    cardIncomplete_ = !audit.complete();
    unreadableFolders_ = audit.unreadable.size();
    unlistedFiles_ = audit.unlisted.size();
}

void ImportTallyKeeper::Stop(std::string cause) {
    std::lock_guard guard(mutex_);
    stoppedBy_ = std::move(cause);
}

bool ImportTallyKeeper::Stopped() const {
    std::lock_guard guard(mutex_);
    return !stoppedBy_.empty();
}

ImportTally ImportTallyKeeper::Counts() const {
    std::lock_guard guard(mutex_);
    return tally_;
}

uint64_t FilesDone(const ImportTally& t) {
    return t.copied + t.alreadyThere + t.alreadyImported + t.conflictsSkipped + t.failed;
}

void ImportTallyKeeper::Count(const FileEvent& event) {
    std::lock_guard guard(mutex_);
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

// A file's backups come in the order of the folders.
void ImportTallyKeeper::CountBackups(const FileEvent& event) {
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

ImportSummary ImportTallyKeeper::Summary(bool interrupted, std::string signal) const {
    std::lock_guard guard(mutex_);
    ImportSummary summary;
    summary.tally = tally_;
    ImportTally& t = summary.tally;
    // Whatever the run did not come to: the counts always add up to the listing.
    t.notReached = t.listed - FilesDone(t);
    summary.source = source_;
    summary.destination = settings_.destination;
    summary.dryRun = settings_.dryRun;
    summary.deleteAfter = settings_.deleteAfter;
    summary.interrupted = interrupted;
    summary.signal = std::move(signal);
    summary.stoppedBy = stoppedBy_;
    summary.conflictPaths = conflictPaths_;
    summary.unrecorded = unrecorded_;
    summary.backups = backupTallies_;
    summary.cardIncomplete = cardIncomplete_;
    summary.unreadableFolders = unreadableFolders_;
    summary.unlistedFiles = unlistedFiles_;
    for (const auto& [cause, count] : keptCauses_)
        summary.keptCauses.push_back(fmt::format("{} {}", count, cause));
    return summary;
}

int ImportTallyKeeper::ExitCode(const ImportSummary& summary) {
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
