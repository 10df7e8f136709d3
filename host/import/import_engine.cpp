/*
 * Runs one import from the card's listing to the exit code. Prepare audits the card and plans the
 * items; the destinations are then checked and locked, and RunItems handles the items one after
 * another. Each item yields one FileEvent, which the steps of Handle fill in and which goes to the
 * tally and the listener. A copied file passes through its backups, the decision about its
 * original and the history, in that order. State shared with the progress thread is changed under
 * `state_`.
 */
#include "host/import/import_engine.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <unordered_set>
#include <vector>

#include "host/card/card_identity.h"
#include "host/card/companions.h"
#include "host/client/utf16_text.h"
#include "host/console/interrupt.h"
#include "host/console/progress_line.h"
#include "host/console/progress_thread.h"
#include "host/console/result_names.h"
#include "host/import/content_hash.h"
#include "host/import/destination_folder.h"
#include "host/import/destination_lock.h"
#include "host/import/destination_space.h"
#include "host/import/failure_cause.h"
#include "host/import/io_counters.h"

namespace fs = std::filesystem;

namespace {

// Often enough for a live line, and for --json's "at least once a second".
constexpr auto kProgressInterval = std::chrono::milliseconds(250);

// Told 100 by Acquire once the copy is done; the progress thread already follows the bytes.
bool OnCopyDone(long& /*percent*/) {
    return true;
}

}  // namespace

// `backups_` keeps a reference to `settings`, so the caller's object must outlive the engine.
ImportEngine::ImportEngine(const OpenSource& open, const ImportSettings& settings,
                           const ImportServices& services, ImportListener& listener)
    : open_(open),
      settings_(settings),
      services_(services),
      listener_(listener),
      card_(IdentifyCard(open.volume)),
      backups_(settings),
      tally_(open.volume.mountPath, settings) {}

// A failed check or lock skips the items, but the summary is still sent and sets the exit code.
// The progress thread's block ends before that, while the locks, declared outside it, are still
// held.
int ImportEngine::Run(MediaListing& listing) {
    WatchForInterrupt();
    started_ = std::chrono::steady_clock::now();
    DestinationLocks locks;  // held until the summary is out
    {
        // From the card walk on: a slow card's walk and plan hear Ctrl-C as a copy does.
        ProgressThread progress(
            kProgressInterval, [this] { OnTick(); }, [this](int count) { OnInterrupt(count); });
        ImportPlan plan = Prepare(listing);
        // Chosen files that are gone from the card are not in the plan, so they are added to the
        // number of files announced.
        listener_.OnStart(
            {plan.items.size() + chosenGone_.size(), runBytesTotal_, plan.bytesToCopy});
        ReportChosenGone();
        if (CheckDestinations(plan) && LockDestinations(locks, plan))
            RunItems(plan);
    }
    const ImportSummary summary = Summary();
    listener_.OnSummary(summary);
    return ImportTallyKeeper::ExitCode(summary);
}

ImportSummary ImportEngine::Summary() const {
    // A stop asked for through the services counts as an interruption just as a signal does.
    return tally_.Summary(InterruptRequested() || stopRequested_, InterruptSignalName());
}

// The steps build on each other: the audit needs the names of the whole listing, `removal_` works
// on the audit's files and `originals_` on `removal_`. The listing is cut down to the chosen files
// only after the audit and before the plan.
ImportPlan ImportEngine::Prepare(MediaListing& listing) {
    ListedNames listed;
    for (const auto& item : listing.items) {
        // An item outside the mount path has no relative name and is left out. Items with the same
        // relative name are gathered under it, each with its own size and time.
        if (auto relative = PathBelowRoot(item.path, open_.volume.mountPath))
            listed[std::move(*relative)].push_back({item.size, item.modified});
    }
    tally_.Begin(listing.items.size());
    audit_ = AuditCard(open_.volume.mountPath, settings_.formats, listed);
    listener_.OnAudit(audit_);
    tally_.NoteAudit(audit_);
    removal_.emplace(audit_.files);
    // The card was audited whole; only the chosen files, with their companions, are imported
    // and counted.
    if (!settings_.only.empty())
        KeepChosen(listing.items);
    // Removing originals from a card that was not completely read would invite formatting it.
    removalsAllowed_ = settings_.deleteAfter && audit_.complete();
    originals_.emplace(*removal_, settings_, removalsAllowed_);

    ImportPlan plan = PlanImport(listing.items, open_.volume.mountPath, settings_,
                                 services_.history, card_, audit_.files);
    // The progress thread is already running here, so the total is summed under the lock.
    std::lock_guard guard(state_);
    for (const auto& planned : plan.items) runBytesTotal_ += planned.item->size;
    return plan;
}

// Reduces `items` to the chosen files and the companions of chosen main files, in their old order.
// Chosen paths that the listing lacks go to `chosenGone_`.
void ImportEngine::KeepChosen(std::vector<MediaItem>& items) {
    const auto mains = settings_.companions ? FindCompanionMains(items)
                                            : std::vector<std::size_t>(items.size(), kNoMain);
    // Decided for every item before any is moved: a companion looks at its main file's path.
    std::vector<bool> keep(items.size(), false);
    std::unordered_set<std::string> found;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::size_t main = mains[i];
        if (settings_.only.contains(items[i].path))
            found.insert(items[i].path);
        // With only IMG_0001.JPG chosen, a companion of it is kept through its main file's path.
        // With companions turned off each item has kNoMain, and only its own path counts.
        keep[i] = settings_.only.contains(items[i].path) ||
                  (main != kNoMain && settings_.only.contains(items[main].path));
    }
    std::vector<MediaItem> kept;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (keep[i])
            kept.push_back(std::move(items[i]));
    items = std::move(kept);
    for (const auto& path : settings_.only)
        if (!found.contains(path))
            chosenGone_.push_back(path);
    // The missing files are counted as listed too, because ReportChosenGone counts an event for
    // each of them.
    tally_.SetListed(items.size() + chosenGone_.size());
}

// Sends an event for each missing file before the first item is handled, so they are reported even
// when the destination check then ends the run.
void ImportEngine::ReportChosenGone() {
    for (const auto& path : chosenGone_) {
        FileEvent event;
        event.cardPath = path;
        event.relative = PathBelowRoot(path, open_.volume.mountPath).value_or(path);
        event.cause = "it is no longer on the card";
        tally_.Count(event);
        listener_.OnFile(event);
    }
}

// Checks DEST_DIR first and then each backup folder, and stops at the first that will not do. A
// folder that cannot be measured is passed over, leaving its trouble to show in the copies
// themselves.
bool ImportEngine::CheckDestinations(const ImportPlan& plan) {
    if (settings_.dryRun || plan.bytesToCopy == 0)
        return true;
    std::vector<std::string> folders = {settings_.destination};
    folders.insert(folders.end(), settings_.backups.begin(), settings_.backups.end());
    for (const auto& folder : folders) {
        const auto space = MeasureSpace(ExistingAncestor(folder));
        // Said once here, rather than by every file that would fail.
        if (space && space->readOnly) {
            tally_.Stop("the destination is a read-only file system");
            listener_.OnError(fmt::format("cannot import into {}: read-only file system", folder),
                              "Choose a destination that takes writes.");
            return false;
        }
        // Each folder has to hold the whole amount by itself; free space exactly equal to it is
        // enough.
        if (!settings_.spaceCheck || !space || space->freeBytes >= plan.bytesToCopy)
            continue;
        tally_.Stop("not enough space on the destination");
        listener_.OnError(fmt::format("not enough space in {}: {} to copy, {} free", folder,
                                      FormatBytes(plan.bytesToCopy), FormatBytes(space->freeBytes)),
                          "Free some space or choose another destination; --no-space-check "
                          "copies until the destination is full.");
        return false;
    }
    return true;
}

// The reasons to stop are looked at between items, so a file already being handled gets its event
// before the run ends. Items not reached get no event here.
void ImportEngine::RunItems(ImportPlan& plan) {
    for (PlannedItem& planned : plan.items) {
        if (services_.stopRequested())
            stopRequested_ = true;
        if (InterruptRequested() || stopRequested_ || tally_.Stopped())
            return;
        FileEvent event = Handle(planned);
        // ShareMainFate reads these fields through a companion's `main`, so a main file has to be
        // handled before its companions.
        planned.outcome = event.result;
        planned.conflict = event.conflict;
        planned.conflictWith = event.conflictWith;
        // With DCIM/100CANON/IMG_0001.JPG on the card, this is false for the same path below
        // DEST_DIR and true for a renamed file or one placed by a template.
        event.elsewhere =
            event.result != FileResult::AlreadyImported &&
            fs::path(event.destination) != fs::path(settings_.destination) / event.relative;
        tally_.Count(event);
        {
            std::lock_guard guard(state_);
            // The full size is added whatever the result, so skipped and failed files also bring
            // the run closer to its total.
            runBytesDone_ += planned.item->size;
        }
        listener_.OnFile(event);
    }
}

// Fills in what is known of the item, settles where it goes, and then acts on the plan's decision.
// Only the Copy decision and a conflict that the policy resolves reach the copy itself.
FileEvent ImportEngine::Handle(PlannedItem& planned) {
    FileEvent event;
    if (planned.capture.time) {
        event.captured = IsoText(*planned.capture.time);
        event.dateSource = DateSourceName(planned.capture.time->source);
    }
    event.cardPath = planned.item->path;
    event.relative = planned.relative.empty() ? planned.item->path : planned.relative;
    event.size = planned.item->size;
    event.nameNote =
        audit_.NameNote(planned.relative, {planned.item->size, planned.item->modified});
    // A companion that was refused keeps its own reason instead of taking over its main file's.
    if (planned.main != nullptr && planned.decision != Decision::Refused &&
        !ShareMainFate(planned, event)) {
        event.destination = planned.target.string();
        return event;
    }
    // Names taken since the plan, by this run's earlier files or by another program, move the
    // group before any of it is copied.
    if (planned.main == nullptr && NamesTakenSince(planned, claimed_))
        PlaceGroup(planned, settings_, claimed_);
    // Read only now, because PlaceGroup may have changed both the target and the decision.
    event.destination = planned.target.string();
    switch (planned.decision) {
        case Decision::Refused:
            event.result = FileResult::Failed;
            event.cause = planned.why;
            return event;
        case Decision::AlreadyImported:
            AlreadyImported(planned, event);
            return event;
        case Decision::AlreadyThere: {
            event.result = FileResult::AlreadyThere;
            std::vector<CountedCopy> backups;
            // The original is considered only when no backup is lacking; otherwise the event
            // already says that the file failed.
            if (CopyToBackups(planned, event, backups))
                TakeOriginal(originals_->AlreadyThere(planned, backups), event);
            return event;
        }
        case Decision::Conflict:
            if (!ApplyGroupConflict(planned, event))
                return event;
            break;
        case Decision::Copy:
            break;
    }
    Copy(planned, event);
    return event;
}

void ImportEngine::Copy(PlannedItem& planned, FileEvent& event) {
    // With backups the original goes only once every copy is made, after them.
    const bool removing = removalsAllowed_ && settings_.backups.empty();
    if (settings_.dryRun) {
        event.result = FileResult::WouldCopy;
        // Nothing is written in a dry run, so the name is claimed here for later items to find it
        // taken.
        claimed_.insert(planned.target);
        if (settings_.deleteAfter)
            TakeOriginal(originals_->Foresee(planned), event);
        return;
    }
    // A name taken since Handle looked is a conflict too: the policy decides, with one more
    // free stem for the group under rename.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A copy of the path, since NameTakenMeanwhile may give `planned` another target; the
        // second attempt reads it anew.
        const fs::path target = planned.target;
        event.destination = target.string();
        RemovalVerdict verdict;
        const FxResult result = Acquire(planned, target, removing, verdict);
        if (result == FX_E_EXISTS) {
            if (!NameTakenMeanwhile(planned, event))
                return;
            // After the second attempt this ends the loop, and the file fails below it.
            continue;
        }
        AfterCopy(planned, event, result, verdict);
        return;
    }
    event.result = FileResult::Failed;
    event.cause = "another file took the name meanwhile";
}

// Makes the target's folders and copies one file into them, with the removal of the original when
// `remove` is set. `verdict.copied` tells whether the copy is in place; if it is not, folders made
// here that are still empty are removed.
FxResult ImportEngine::Acquire(PlannedItem& planned, const fs::path& target, bool remove,
                               RemovalVerdict& verdict) {
    std::vector<fs::path> created;
    const std::error_code made = CreateFolders(target.parent_path(), created);
    const auto units = ToUtf16(target.string());
    {
        std::lock_guard guard(state_);
        currentFile_ = planned.relative;
        currentSize_ = planned.item->size;
        // The plug-in copies on this thread: its writes alone are the copy's.
        copyThread_ = gettid();
        // The thread's counter also holds what earlier files wrote, so its value now is the
        // baseline for this one.
        writtenAtStart_ = ReadWrittenBytes(copyThread_).value_or(0);
        lastBytes_ = 0;
        inCopy_ = !made && units;
        createdFolders_ = created;
    }
    // Called with `state_` released, and the copy runs without it too, so the progress thread is
    // not held up for the length of a file.
    listener_.OnFileStarted({planned.relative, planned.item->size});
    // This stays the result when no copy is tried, either because a folder could not be made or
    // because the path has no UTF-16 form.
    FxResult result = FX_E_BADDEST;
    if (!made && units && remove) {
        const OpenCardFile original =
            removal_->OpenOriginal(planned.relative, planned.item->size, planned.item->modified);
        result = removal_->Move(*planned.item->item.get(), planned.relative, original, target,
                                units->c_str(), OnCopyDone, verdict);
    } else if (!made && units) {
        result = planned.item->item->Acquire(Units(*units), false, OnCopyDone);
        // Move fills in the verdict itself; after a plain Acquire it has to be set from the
        // result.
        verdict.copied = result == FX_OK;
    }
    std::lock_guard guard(state_);
    inCopy_ = false;
    if (!verdict.copied)
        RemoveEmptyFolders(createdFolders_);
    createdFolders_.clear();
    if (made) {
        std::string message = made.message();
        message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
        // Kept in `planned.why` for Fail, which uses it when the examination finds no clearer
        // cause.
        planned.why = fmt::format("cannot create {}: {}", target.parent_path().string(), message);
    } else if (!units)
        planned.why = "the destination path is not UTF-8";
    return result;
}

// The order protects the original: backups come first, and when one is lacking the method returns
// before any removal and before the history. A later import then finds no record from this run
// claiming the file as imported.
void ImportEngine::AfterCopy(PlannedItem& planned, FileEvent& event, FxResult result,
                             const RemovalVerdict& verdict) {
    if (!verdict.copied) {
        Fail(planned, event, result);
        return;
    }
    event.result = FileResult::Copied;
    planned.target = event.destination;
    std::vector<CountedCopy> backups;
    if (!CopyToBackups(planned, event, backups))
        return;
    if (settings_.deleteAfter)
        TakeOriginal(originals_->AfterCopy(planned, verdict, backups), event);
    Record(planned, event);
}

void ImportEngine::AlreadyImported(PlannedItem& planned, FileEvent& event) {
    event.result = FileResult::AlreadyImported;
    // The first record stands in for the destination until BackUpKnownFile picks the copy it works
    // from. An item with this decision must therefore have at least one record.
    event.destination = planned.imported.front().destination;
    std::vector<CountedCopy> backups;
    if (!BackUpKnownFile(planned, event, backups))
        return;
    if (settings_.deleteAfter)
        TakeOriginal(originals_->AlreadyImported(planned, backups), event);
}

void ImportEngine::TakeOriginal(const OriginalOutcome& outcome, FileEvent& event) {
    event.original = outcome.original;
    event.keptCause = outcome.keptCause;
    // An empty destination in the outcome means that the event keeps the one it has.
    if (!outcome.destination.empty())
        event.destination = outcome.destination;
}

void ImportEngine::Fail(PlannedItem& planned, FileEvent& event, FxResult result) {
    event.result = FileResult::Failed;
    event.code = ResultName(result);
    const OpenCardFile source =
        audit_.files.Open(planned.relative, planned.item->size, planned.item->modified);
    // The context holds only the bare descriptor, so `source` must stay alive until ExamineFailure
    // has returned.
    const FailureContext context{event.destination, source.fd.get(), source.error,
                                 services_.cardPresent()};
    const FailureCause cause = ClassifyFailure(ExamineFailure(result, planned.item->size, context));
    // A folder that could not be made says more than a bare code, unless the run must stop.
    event.cause =
        cause.kind == CauseKind::Unknown && !planned.why.empty() ? planned.why : cause.text;
    // Cleared once used, so the text cannot be taken for the reason of a later failure.
    planned.why.clear();
    // RunItems sees the stop before its next item, so a full disk or a removed card is not
    // reported again for each file left.
    if (cause.fatal)
        tally_.Stop(cause.text);
}

bool ImportEngine::CopyToBackups(const PlannedItem& planned, FileEvent& event,
                                 std::vector<CountedCopy>& copies) {
    if (!backups_.Wanted())
        return true;
    // With DEST_DIR /photos, a target of /photos/2024/IMG_0001.JPG gives 2024/IMG_0001.JPG, which
    // is then used below each backup folder. A new name given by a conflict carries over this way.
    const fs::path below = planned.target.lexically_relative(settings_.destination);
    return TakeBackups(backups_.Make(planned.target, below), event, copies);
}

bool ImportEngine::TakeBackups(const MadeBackups& made, FileEvent& event,
                               std::vector<CountedCopy>& copies) {
    // Taken over even when a folder failed, so the event shows what each folder received.
    copies.insert(copies.end(), made.copies.begin(), made.copies.end());
    event.backups.insert(event.backups.end(), made.backups.begin(), made.backups.end());
    if (made.complete())
        return true;
    // The first copy is there either way: say so, as the file now counts as failed.
    const char* first = event.result == FileResult::Copied ? "copied" : "already there";
    event.cause = fmt::format("{}, but {}", first, made.failure);
    // Imported only when every copy is: the file fails, and its original stays.
    event.result = FileResult::Failed;
    return false;
}

// Makes the backups of a file imported before from one of its recorded copies, not from the card.
// True also when no backups are wanted; on false the event holds the failure.
bool ImportEngine::BackUpKnownFile(const PlannedItem& planned, FileEvent& event,
                                   std::vector<CountedCopy>& copies) {
    if (!backups_.Wanted())
        return true;
    const auto source = backups_.SourceOf(planned.imported, planned.target);
    if (!source) {
        // Nothing to back up from: the file is short of its backups, as after a failed copy.
        const std::string cause = "its recorded copies are missing or changed";
        event.backups = backups_.Unmade(cause).backups;
        event.result = FileResult::Failed;
        event.cause =
            fmt::format("imported before, but no backup made: {} (--again imports it anew)", cause);
        return false;
    }
    // The event now names the copy that the backups are made from, which need not be that of the
    // first record.
    event.destination = source->record->destination;
    if (!TakeBackups(backups_.Make(source->record->destination, source->below), event, copies))
        return false;
    RecordBackups(event, *source->record);
    return true;
}

// The record is taken by value: size, hash and card path stay those of the known import, and only
// the time and destination change for each new copy.
void ImportEngine::RecordBackups(FileEvent& event, ImportRecord record) {
    if (services_.history == nullptr)
        return;
    record.importedAt = std::time(nullptr);
    for (const auto& backup : event.backups) {
        // A backup found already in place was not made by this run and gets no new record here.
        if (backup.result != "copied")
            continue;
        record.destination = backup.destination;
        if (!WriteRecord(record, event))
            return;
    }
}

void ImportEngine::Record(const PlannedItem& planned, FileEvent& event) {
    if (services_.history == nullptr)
        return;
    // The hash is taken from the copy on the destination. If that cannot be read, the file still
    // counts as copied and only carries a note.
    const auto hash = HashFile(planned.target);
    if (!hash) {
        event.historyNote = "not recorded in the history: the copy could not be read back";
        return;
    }
    ImportRecord record{planned.relative, planned.item->size,      planned.cardModified,
                        HashText(*hash),  planned.target.string(), std::time(nullptr)};
    if (!WriteRecord(record, event))
        return;
    // Each backup was read back equal to the first copy: one record per copy.
    for (const auto& backup : event.backups) {
        // Backups that were already there are recorded as well. None in the list has failed, since
        // AfterCopy returns before this point when one does.
        record.destination = backup.destination;
        if (!WriteRecord(record, event))
            return;
    }
}

// Both callers check that there is a history before they come here. False tells them to stop
// writing records for this file.
bool ImportEngine::WriteRecord(const ImportRecord& record, FileEvent& event) {
    // Said once; the files after it are not recorded either, rather than each wait in vain.
    if (historyFailure_.empty()) {
        std::string error;
        if (services_.history->Record(card_, record, error))
            return true;
        historyFailure_ = error;
        listener_.OnError(fmt::format("cannot write to the import history {}: {}",
                                      services_.history->path().string(), historyFailure_),
                          "The copies are in place, but a later import will not know them "
                          "from the history.");
    }
    // Reached by the write that failed and by each later attempt, so every file left out of the
    // history carries the note while the error is sent once.
    event.historyNote = "not recorded in the history";
    return false;
}
