/*
 * Imports the files of a mounted card into a destination folder, with optional backups, a history
 * and removal of the originals. Run audits the card, plans, checks space, then takes the planned
 * items one at a time: Handle settles each by its decision, Copy and Acquire write it, AfterCopy
 * sees to backups, the original and the history, and Count adds the event to the tally before the
 * listener gets it. Progress and interrupt callbacks work beside that loop, so while items run the
 * tally, the byte counters and the created folders are read and changed under state_.
 */
#include "host/import_engine.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <unordered_set>

#include "host/backup_copy.h"
#include "host/companions.h"
#include "host/content_hash.h"
#include "host/destination_folder.h"
#include "host/destination_space.h"
#include "host/failure_cause.h"
#include "host/interrupt.h"
#include "host/io_counters.h"
#include "host/progress_line.h"
#include "host/progress_thread.h"
#include "host/result_names.h"
#include "host/utf16_text.h"

namespace fs = std::filesystem;

namespace {

// Often enough for a live line, and for --json's "at least once a second".
constexpr auto kProgressInterval = std::chrono::milliseconds(250);

// Seconds on the steady clock, which a change of the system time does not move; only the
// difference of two readings means anything, as for the elapsed time in OnTick.
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Told 100 by Acquire once the copy is done; the progress thread already follows the bytes.
bool OnCopyDone(long& /*percent*/) {
    return true;
}

// Finds the cause after a removal has failed. The folder is examined, not the file, because
// unlinking needs write permission on the folder. The read-only test has to come first: access
// with W_OK fails on a read-only file system too, and would pass it off as a permission problem.
std::string CardRefusal(const std::string& cardFile) {
    struct statvfs info {};
    const fs::path folder = fs::path(cardFile).parent_path();
    if (statvfs(folder.c_str(), &info) == 0 && (info.f_flag & ST_RDONLY) != 0)
        return "the card is read-only";
    if (access(folder.c_str(), W_OK) != 0)
        return "permission denied on the card";
    return "the card refused the removal";
}

}  // namespace

ImportEngine::ImportEngine(const OpenSource& open, const ImportSettings& settings,
                           const ImportServices& services, ImportListener& listener)
    : open_(open),
      settings_(settings),
      services_(services),
      listener_(listener),
      card_{open.volume.name, open.volume.mountPath} {}

// Returns the exit code. The order matters: the listed paths are gathered and the audit is done
// while the listing is whole, because KeepChosen then drops items, and the plan comes after that
// so it covers only what remains.
int ImportEngine::Run(MediaListing& listing) {
    WatchForInterrupt();
    started_ = Now();
    tally_.listed = listing.items.size();
    std::unordered_set<std::string> listed;
    for (const auto& item : listing.items) {
        if (auto relative = PathBelowRoot(item.path, open_.volume.mountPath))
            listed.insert(std::move(*relative));
    }
    audit_ = AuditCard(open_.volume.mountPath, settings_.formats, listed);
    listener_.OnAudit(audit_);
    // The card was audited whole; only the chosen files, with their companions, are imported
    // and counted.
    if (!settings_.only.empty())
        KeepChosen(listing.items);
    // Removing originals from a card that was not completely read would invite formatting it.
    removalsAllowed_ = settings_.deleteAfter && audit_.complete();

    ImportPlan plan =
        PlanImport(listing.items, open_.volume.mountPath, settings_, services_.history, card_);
    // Every planned item counts here, also one that will not be copied, because RunItems adds each
    // item's size to runBytesDone_ whatever its result.
    for (const auto& planned : plan.items) runBytesTotal_ += planned.item->size;
    if (CheckSpace(plan)) {
        // Lives in this block so that it is destroyed before the final Summary is taken; its
        // callbacks use this engine's members and lock state_ themselves.
        ProgressThread progress(
            kProgressInterval, [this] { OnTick(); }, [this](int count) { OnInterrupt(count); });
        RunItems(plan);
    }
    const ImportSummary summary = Summary();
    listener_.OnSummary(summary);
    return ExitCode(summary);
}

void ImportEngine::KeepChosen(std::vector<MediaItem>& items) {
    const auto mains = settings_.companions ? FindCompanionMains(items)
                                            : std::vector<std::size_t>(items.size(), kNoMain);
    std::vector<MediaItem> kept;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::size_t main = mains[i];
        if (settings_.only.contains(items[i].path) ||
            (main != kNoMain && settings_.only.contains(items[main].path)))
            kept.push_back(std::move(items[i]));
    }
    items = std::move(kept);
    // Summary derives notReached from this count, so it has to follow the shortened list, or files
    // nobody chose would be reported as not reached.
    tally_.listed = items.size();
}

// Each folder must have room for all of bytesToCopy, as each backup gets its own copies. With 8 GB
// to copy, 10 GB free at the destination and 6 GB free in a backup folder, the run stops before
// its first file. A folder whose space cannot be measured does not stop it.
bool ImportEngine::CheckSpace(const ImportPlan& plan) {
    if (settings_.dryRun || !settings_.spaceCheck || plan.bytesToCopy == 0)
        return true;
    std::vector<std::string> folders = {settings_.destination};
    folders.insert(folders.end(), settings_.backups.begin(), settings_.backups.end());
    for (const auto& folder : folders) {
        const auto space = MeasureSpace(ExistingAncestor(folder));
        if (!space || space->freeBytes >= plan.bytesToCopy)
            continue;
        // Set before the progress thread exists, so without the lock. It makes ExitCode return
        // kExitFailed, unless the run was interrupted, although no file has failed.
        stoppedBy_ = "not enough space on the destination";
        listener_.OnError(fmt::format("not enough space in {}: {} to copy, {} free", folder,
                                      FormatBytes(plan.bytesToCopy), FormatBytes(space->freeBytes)),
                          "Free some space or choose another destination; --no-space-check "
                          "copies what fits.");
        return false;
    }
    return true;
}

// Stops between files, not inside one: an interrupt, a stop request or a fatal cause left by Fail
// is noticed before the next item, and the items not taken end up in notReached.
void ImportEngine::RunItems(ImportPlan& plan) {
    for (PlannedItem& planned : plan.items) {
        if (InterruptRequested() || services_.stopRequested() || !stoppedBy_.empty()) {
            stopRequested_ = services_.stopRequested();
            return;
        }
        const FileEvent event = Handle(planned);
        Count(event);
        {
            // The whole size is added even for a skipped or failed file, so the run's progress can
            // reach its total. The guard ends before OnFile, which runs without the lock.
            std::lock_guard guard(state_);
            runBytesDone_ += planned.item->size;
        }
        listener_.OnFile(event);
    }
}

// Makes one event from one planned item. Decisions that need no new copy return inside the switch;
// Copy, and a Conflict under the rename policy, break out of it and reach the copy at the end.
FileEvent ImportEngine::Handle(PlannedItem& planned) {
    // Comes first, so that the event and the switch use the planned item as FollowMain leaves it.
    FollowMain(planned, settings_);
    FileEvent event;
    if (planned.capture.time) {
        event.captured = IsoText(*planned.capture.time);
        event.dateSource = DateSourceName(planned.capture.time->source);
    }
    event.cardPath = planned.item->path;
    event.relative = planned.relative.empty() ? planned.item->path : planned.relative;
    event.destination = planned.target.string();
    event.size = planned.item->size;
    switch (planned.decision) {
        case Decision::Refused:
            event.result = FileResult::Failed;
            event.cause = planned.why;
            return event;
        case Decision::AlreadyImported:
            AlreadyImported(planned, event);
            return event;
        case Decision::AlreadyThere:
            event.result = FileResult::AlreadyThere;
            // Backups are completed before the original is considered. If one fails, the event is
            // already marked Failed and the original is not touched.
            if (!CopyToBackups(planned, event))
                return event;
            if (settings_.deleteAfter) {
                event.original = Original::Kept;
                event.keptCause = "not copied by this run; --verify compares it first";
                if (settings_.verify && removalsAllowed_ && !settings_.dryRun) {
                    // The content was compared: the copy at the destination is this file.
                    const FxResult removed = planned.item->item->Delete();
                    event.original = removed == FX_OK ? Original::Removed : Original::Kept;
                    event.keptCause = removed == FX_OK ? "" : CardRefusal(planned.item->path);
                }
            }
            return event;
        case Decision::Conflict:
            event.conflictWith = planned.target.string();
            if (settings_.onConflict == ConflictPolicy::Skip) {
                event.result = FileResult::ConflictSkipped;
                event.conflict = Conflict::Skipped;
                return event;
            }
            if (settings_.onConflict == ConflictPolicy::Fail) {
                event.result = FileResult::Failed;
                event.conflict = Conflict::Failed;
                event.cause = "a different file is already there";
                return event;
            }
            // Only the intent to rename: Copy looks for the free name when its turn comes, and
            // conflictWith keeps the name that was taken.
            event.conflict = Conflict::Renamed;
            break;
        case Decision::Copy:
            break;
    }
    Copy(planned, event);
    return event;
}

// Settles the final name and copies to it, in at most two attempts. If a.jpg was free in the plan
// but exists by now, Acquire returns FX_E_EXISTS; under the Rename policy the file becomes a
// renamed conflict and the second attempt asks for a free name. A second FX_E_EXISTS, or a first
// one under another policy, ends below the loop as a failure.
void ImportEngine::Copy(PlannedItem& planned, FileEvent& event) {
    // With backups the original goes only once every copy is made, after them.
    const bool removing = removalsAllowed_ && settings_.backups.empty();
    if (settings_.dryRun) {
        event.result = FileResult::WouldCopy;
        if (event.conflict == Conflict::Renamed) {
            const auto free = FreeNameBeside(planned.target);
            // The name free at this moment; if there is none, the planned name stays in the event.
            event.destination = free ? free->string() : event.destination;
        }
        if (settings_.deleteAfter) {
            event.original = removalsAllowed_ ? Original::WouldRemove : Original::Kept;
            event.keptCause = removalsAllowed_ ? "" : "the card was not completely read";
        }
        return;
    }
    // A name taken between the plan and the copy is a conflict too; one more free name.
    for (int attempt = 0; attempt < 2; ++attempt) {
        fs::path target = planned.target;
        if (event.conflict == Conflict::Renamed) {
            const auto free = FreeNameBeside(planned.target);
            if (!free) {
                event.result = FileResult::Failed;
                event.cause = "no free name beside the conflicting file";
                return;
            }
            target = *free;
        }
        event.destination = target.string();
        const FxResult result = Acquire(planned, target, removing);
        if (result == FX_E_EXISTS && event.conflict != Conflict::Skipped) {
            if (settings_.onConflict != ConflictPolicy::Rename)
                break;
            event.conflict = Conflict::Renamed;
            event.conflictWith = target.string();
            continue;
        }
        // Every result other than a taken name leaves the loop here, failures included; AfterCopy
        // tells them apart.
        AfterCopy(planned, event, result, removing);
        return;
    }
    event.result = FileResult::Failed;
    event.cause = "another file took the name meanwhile";
}

// Returns the plug-in's result, or FX_E_BADDEST without calling it when the folders could not be
// made or the path did not convert to UTF-16. In both of those cases planned.why holds the reason,
// for Fail to use.
FxResult ImportEngine::Acquire(PlannedItem& planned, const fs::path& target, bool remove) {
    std::vector<fs::path> created;
    const std::error_code made = CreateFolders(target.parent_path(), created);
    const auto units = ToUtf16(target.string());
    {
        std::lock_guard guard(state_);
        currentFile_ = planned.relative;
        currentSize_ = planned.item->size;
        // The counter covers the whole process, so a file's progress is its growth since this
        // reading: 1,000 here and 1,600 at a later tick mean 600 bytes.
        writtenAtStart_ = ReadWrittenBytes().value_or(0);
        lastBytes_ = 0;
        // While this is true OnTick reports and OnInterrupt names the file. It stays false when
        // the copy cannot begin, so no progress appears for it.
        inCopy_ = !made && units;
        // Shared with StopNow, which removes these folders when the run is cut off during the
        // copy.
        createdFolders_ = created;
    }
    listener_.OnFileStarted({planned.relative, planned.item->size});
    FxResult result = FX_E_BADDEST;
    if (!made && units)
        result = planned.item->item->Acquire(Units(*units), remove, OnCopyDone);
    // Held to the end of the method, so that StopNow cannot work on the created folders while they
    // are being removed and forgotten here.
    std::lock_guard guard(state_);
    inCopy_ = false;
    // FX_E_ACCESS with remove set means the copy was made and only the original stayed, which
    // AfterCopy reads the same way, so its folders must stay. After any other failure the folders
    // made for this file go again if empty.
    if (result != FX_OK && !(result == FX_E_ACCESS && remove))
        RemoveEmptyFolders(createdFolders_);
    createdFolders_.clear();
    if (made) {
        std::string message = made.message();
        // Lets the system's text read on after the colon: "Permission denied" becomes "cannot
        // create /photos/2024: permission denied".
        message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
        planned.why = fmt::format("cannot create {}: {}", target.parent_path().string(), message);
    } else if (!units)
        planned.why = "the destination path is not UTF-8";
    return result;
}

// Backups come before the history, so a file that lacks one is not recorded as imported. Without
// backups the plug-in has already dealt with the original inside Acquire, and only its result is
// translated here; with them the original is removed in a separate step.
void ImportEngine::AfterCopy(PlannedItem& planned, FileEvent& event, FxResult result,
                             bool removing) {
    const bool copied = result == FX_OK || (result == FX_E_ACCESS && removing);
    if (!copied) {
        Fail(planned, event, result);
        return;
    }
    event.result = FileResult::Copied;
    // From here on the target is where the file really went, which differs from the plan after a
    // rename; CopyToBackups and Record both read it.
    planned.target = event.destination;
    if (!CopyToBackups(planned, event))
        return;
    if (settings_.deleteAfter && !settings_.backups.empty()) {
        RemoveAfterBackups(planned, event);
    } else if (settings_.deleteAfter) {
        event.original = result == FX_OK && removing ? Original::Removed : Original::Kept;
        if (event.original == Original::Kept)
            event.keptCause = KeptCause(planned);
    }
    Record(planned, event);
}

// Tries every backup folder even after one has failed, so the event lists them all; its cause is
// that of the first failure. Returns true with nothing done when there are no backups or in a dry
// run.
bool ImportEngine::CopyToBackups(const PlannedItem& planned, FileEvent& event) {
    if (settings_.backups.empty() || settings_.dryRun)
        return true;
    // The backup repeats the path below the destination, a changed name included:
    // /photos/2024/a-1.jpg under /photos becomes /backup/2024/a-1.jpg under /backup.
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
            if (all)
                event.cause = fmt::format("no backup in {}: {}", root, outcome.cause);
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
        event.keptCause = "the card was not completely read";
        return;
    }
    // The copies were made from the file as listed; one that changed since is not theirs.
    struct stat status {};
    // lstat looks at the entry itself, not at what a link leads to. Size and modification time, in
    // whole seconds, must match the listing; a failed lstat counts as a change, so the original
    // stays.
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
    event.keptCause = CardRefusal(planned.item->path);
}

// The order matters: when removals were not allowed none was tried, and the state of the card's
// folder would explain nothing.
std::string ImportEngine::KeptCause(const PlannedItem& planned) {
    if (!removalsAllowed_)
        return "the card was not completely read";
    return CardRefusal(planned.item->path);
}

// Any classified cause wins over planned.why, which is used only when the kind is Unknown. It is
// cleared afterwards so that it cannot explain a later failure.
void ImportEngine::Fail(PlannedItem& planned, FileEvent& event, FxResult result) {
    event.result = FileResult::Failed;
    event.code = ResultName(result);
    const FailureContext context{event.destination, planned.item->path, services_.cardPresent()};
    const FailureCause cause = ClassifyFailure(ExamineFailure(result, planned.item->size, context));
    // A folder that could not be made says more than a bare code, unless the run must stop.
    event.cause =
        cause.kind == CauseKind::Unknown && !planned.why.empty() ? planned.why : cause.text;
    planned.why.clear();
    // A fatal cause ends the run after this file, as RunItems tests stoppedBy_ before the next
    // one. The lock is needed because StopNow may read it through Summary meanwhile.
    if (cause.fatal) {
        std::lock_guard guard(state_);
        stoppedBy_ = cause.text;
    }
}

// Needs at least one record in planned.imported, since front() on an empty list is undefined.
// Under deleteAfter the records are tried in order, and the first whose file still has the
// recorded hash becomes the destination shown; an unreadable or changed copy only moves on to the
// next. A dry run reads and hashes the copies too.
void ImportEngine::AlreadyImported(PlannedItem& planned, FileEvent& event) {
    event.result = FileResult::AlreadyImported;
    event.destination = planned.imported.front().destination;
    if (!settings_.deleteAfter)
        return;
    // The original goes only when a recorded copy is still there with the recorded content.
    for (const auto& record : planned.imported) {
        const auto hash = HashFile(record.destination);
        if (!hash || HashText(*hash) != record.hash)
            continue;
        event.destination = record.destination;
        if (settings_.dryRun) {
            event.original = removalsAllowed_ ? Original::WouldRemove : Original::Kept;
        } else if (removalsAllowed_) {
            const FxResult removed = planned.item->item->Delete();
            event.original = removed == FX_OK ? Original::Removed : Original::Kept;
            if (removed != FX_OK)
                event.keptCause = CardRefusal(planned.item->path);
            return;
        } else {
            event.original = Original::Kept;
        }
        // Reached by a dry run or when removals are not allowed; a tried removal has returned
        // above. Kept can therefore only mean an incomplete card here.
        if (event.original == Original::Kept)
            event.keptCause = "the card was not completely read";
        return;
    }
    event.original = Original::Kept;
    event.keptCause = "its recorded copy is missing or changed";
}

// A failure here does not undo the import: it sets historyNote and leaves the result as Copied.
// The hash is read from the finished copy, not from the card.
void ImportEngine::Record(const PlannedItem& planned, FileEvent& event) {
    if (services_.history == nullptr)
        return;
    const auto hash = HashFile(planned.target);
    if (!hash) {
        event.historyNote = "not recorded in the history: the copy could not be read back";
        return;
    }
    ImportRecord record{planned.relative, planned.item->size,      planned.cardModified,
                        HashText(*hash),  planned.target.string(), std::time(nullptr)};
    std::string error;
    if (!services_.history->Record(card_, record, error))
        event.historyNote = "not recorded in the history: " + error;
    // Each backup was read back equal to the first copy: one record per copy.
    for (const auto& backup : event.backups) {
        record.destination = backup.destination;
        // Once a note is set no further record is tried, so the first error is the one reported.
        if (event.historyNote.empty() && !services_.history->Record(card_, record, error))
            event.historyNote = "not recorded in the history: " + error;
    }
}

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
        // Counted below through its conflict, which Handle sets to Skipped together with this
        // result.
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
        // Each comparison adds 0 or 1. A renamed file whose copy or backup then fails goes to
        // conflictsFailed, not conflictsRenamed, so a conflict lands in just one of the three
        // counters.
        t.conflictsRenamed +=
            event.conflict == Conflict::Renamed && event.result != FileResult::Failed;
        t.conflictsSkipped += event.conflict == Conflict::Skipped;
        t.conflictsFailed +=
            event.conflict == Conflict::Failed ||
            (event.conflict == Conflict::Renamed && event.result == FileResult::Failed);
        conflictPaths_.push_back(event.relative);
    }
    if (event.original == Original::Removed || event.original == Original::WouldRemove)
        ++t.removed;
    if (event.original == Original::Kept && event.result != FileResult::Failed) {
        ++t.originalsKept;
        // Grouped by the text of the cause, in order of first appearance: three originals kept for
        // one reason make one entry with the count 3, and one line in the summary.
        auto found = std::find_if(keptCauses_.begin(), keptCauses_.end(),
                                  [&](const auto& kept) { return kept.first == event.keptCause; });
        if (found == keptCauses_.end())
            keptCauses_.emplace_back(event.keptCause, 1);
        else
            ++found->second;
    }
}

// Works on a copy of the tally under the lock, so StopNow can call it in the middle of a run. With
// 10 listed, 4 copied, 1 already there, 2 already imported, 1 conflict skipped and 1 failed,
// notReached is 1. Renamed and failed conflicts are not subtracted, as copied and failed already
// hold them.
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
    summary.stoppedBy = stoppedBy_;
    summary.conflictPaths = conflictPaths_;
    summary.cardIncomplete = !audit_.complete();
    summary.unreadableFolders = audit_.unreadable.size();
    summary.unlistedFiles = audit_.unlisted.size();
    for (const auto& [cause, count] : keptCauses_)
        summary.keptCauses.push_back(fmt::format("{} copied, original kept ({})", count, cause));
    return summary;
}

// An interrupt outranks failures. A card that was not completely read gives kExitFailed even when
// every listed file was copied.
int ImportEngine::ExitCode(const ImportSummary& summary) const {
    if (summary.interrupted)
        return kExitInterrupted;
    const bool clean =
        summary.tally.failed == 0 && summary.stoppedBy.empty() && !summary.cardIncomplete;
    return clean ? kExitOk : kExitFailed;
}

void ImportEngine::OnTick() {
    ProgressEvent progress;
    {
        std::lock_guard guard(state_);
        if (!inCopy_)
            return;
        // A failed reading falls back to the start value: the difference is 0 and lastBytes_ stays
        // as it was. For a file of 500 bytes, a growth of 600 is shown as 500.
        const uint64_t written = ReadWrittenBytes().value_or(writtenAtStart_);
        // Other writes of the process (this output, the history) count too: never past the
        // file's end, never backwards.
        lastBytes_ = std::max(lastBytes_, std::min(written - writtenAtStart_, currentSize_));
        progress.relative = currentFile_;
        progress.bytes = lastBytes_;
        progress.total = currentSize_;
        progress.filesDone = tally_.copied + tally_.alreadyThere + tally_.alreadyImported +
                             tally_.conflictsSkipped + tally_.failed;
        progress.filesTotal = tally_.listed;
        // After a skipped file of 100 bytes and a copied one of 50, with 80 bytes of the next
        // written, runBytesDone is 230 and runBytesCopied is 130.
        progress.runBytesDone = runBytesDone_ + lastBytes_;
        progress.runBytesTotal = runBytesTotal_;
        progress.runBytesCopied = tally_.bytesCopied + lastBytes_;
        progress.elapsedSeconds = Now() - started_;
    }
    listener_.OnProgress(progress);
}

// The first interrupt only announces the stop: the current copy goes on, and RunItems ends before
// the next file. A second one goes to StopNow, which does not return. Between two files the notice
// names none.
void ImportEngine::OnInterrupt(int count) {
    if (count >= 2)
        StopNow();
    StopNotice notice;
    {
        std::lock_guard guard(state_);
        if (inCopy_) {
            notice.currentFile = currentFile_;
            notice.bytesLeft = currentSize_ - lastBytes_;
        }
    }
    listener_.OnStopping(notice);
}

void ImportEngine::StopNow() {
    ImportSummary summary;
    {
        std::lock_guard guard(state_);
        // The file in the copy is left to the plug-in, which names it only once complete; the
        // folders made for it go.
        RemoveEmptyFolders(createdFolders_);
    }
    // Summary locks state_ itself, so the guard above has to end first.
    summary = Summary();
    listener_.OnSummary(summary);
    // Leaves at once, without destructors or exit handlers, because the copying thread may still
    // be inside Acquire.
    _exit(kExitInterrupted);
}
