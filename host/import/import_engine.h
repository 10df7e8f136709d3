// One import of one card: the card walk, the plan, then every file in turn (destination from
// the layout, conflict resolution, Acquire, history record, removal of the original), told to
// an ImportListener as it happens. Front ends differ only in the listener they pass. The
// counts, the backups and the fate of originals are parts of their own it feeds and asks.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

#include "host/client/media_listing.h"
#include "host/client/source_opening.h"
#include "host/history/import_history.h"
#include "host/import/import_backups.h"
#include "host/import/import_events.h"
#include "host/import/import_originals.h"
#include "host/import/import_plan.h"
#include "host/import/import_settings.h"
#include "host/import/import_tally.h"
#include "host/import/original_removal.h"

class DestinationLocks;

struct ImportServices {
    ImportHistory* history = nullptr;  // none: nothing recorded or looked up
    // Whether the library still offers the card; asked only after a failure.
    std::function<bool()> cardPresent = [] { return true; };
    // Asked before each file: true ends the run there, as a first Ctrl-C does.
    std::function<bool()> stopRequested = [] { return false; };
};

class ImportEngine {
  public:
    ImportEngine(const OpenSource& open, const ImportSettings& settings,
                 const ImportServices& services, ImportListener& listener);

    // Exit status: 0 all done, 1 something failed or the card was not completely read,
    // 130 interrupted.
    int Run(MediaListing& listing);
    // From any thread: end after the current file, as a first Ctrl-C does.
    void RequestStop() { stopRequested_ = true; }

  private:
    // The card walk, then where each file goes and what stands there.
    ImportPlan Prepare(MediaListing& listing);
    // Drops what the front end did not choose (settings_.only), companions excepted; notes
    // the chosen files the card no longer lists.
    void KeepChosen(std::vector<MediaItem>& items);
    // Each of those fails, so the counts add up to what was chosen.
    void ReportChosenGone();
    // False, with the run stopped, when a destination is read-only or (unless --no-space-check)
    // too small for the files to copy.
    bool CheckDestinations(const ImportPlan& plan);
    // Every destination root locked against other imports (none for a dry run). After waiting
    // for another run, the plan is reviewed: that run changed what stands there. False when
    // the wait was stopped, or what is left to copy no longer fits.
    bool LockDestinations(DestinationLocks& locks, ImportPlan& plan);
    void RunItems(ImportPlan& plan);
    FileEvent Handle(PlannedItem& planned);
    void Copy(PlannedItem& planned, FileEvent& event);
    // A different file holds `taken`: true when the policy still copies the file (beside it),
    // else the event says what became of it.
    bool ApplyConflictPolicy(const std::filesystem::path& taken, FileEvent& event);
    // The same for a member of a group in conflict, which goes under the group's free stem or
    // not at all; the event names the member whose name was taken.
    bool ApplyGroupConflict(const PlannedItem& planned, FileEvent& event);
    // Acquire found the name taken: true when the file is to be tried again at planned.target
    // (its group moved to a stem that is free now), else the event says what became of it.
    bool NameTakenMeanwhile(PlannedItem& planned, FileEvent& event);
    // True when the companion's main file has its copy in place; otherwise the companion is
    // skipped or failed with it, never put beside a different file.
    bool ShareMainFate(const PlannedItem& companion, FileEvent& event);
    // A plain copy, or with `remove` the removal unit's move; `verdict` says what became of the
    // original.
    FxResult Acquire(PlannedItem& planned, const std::filesystem::path& target, bool remove,
                     RemovalVerdict& verdict);
    void AfterCopy(PlannedItem& planned, FileEvent& event, FxResult result,
                   const RemovalVerdict& verdict);
    // False, with the file failed, when a backup could not be made. The backups made or found
    // join `copies`.
    bool CopyToBackups(const PlannedItem& planned, FileEvent& event,
                       std::vector<CountedCopy>& copies);
    // The event takes the file's backups, and fails when one is missing.
    bool TakeBackups(const MadeBackups& made, FileEvent& event, std::vector<CountedCopy>& copies);
    // For a file the history knows: false when its original must stay for want of a backup.
    bool BackUpKnownFile(const PlannedItem& planned, FileEvent& event,
                         std::vector<CountedCopy>& copies);
    void RecordBackups(FileEvent& event, ImportRecord record);
    void Fail(PlannedItem& planned, FileEvent& event, FxResult result);
    void AlreadyImported(PlannedItem& planned, FileEvent& event);
    // The event takes what the originals part decided.
    static void TakeOriginal(const OriginalOutcome& outcome, FileEvent& event);
    void Record(const PlannedItem& planned, FileEvent& event);
    // False, with the event's note set, when the record could not be written.
    bool WriteRecord(const ImportRecord& record, FileEvent& event);
    ImportSummary Summary() const;

    void OnTick();
    void OnInterrupt(int count);
    [[noreturn]] void StopNow();

    const OpenSource& open_;
    const ImportSettings& settings_;
    ImportServices services_;
    ImportListener& listener_;
    CardIdentity card_;
    CardAudit audit_;
    bool removalsAllowed_ = false;
    std::optional<OriginalRemoval> removal_;  // once the card was walked
    std::optional<OriginalFate> originals_;   // with it
    std::atomic<bool> stopRequested_{false};
    std::string historyFailure_;  // why a record could not be written; none is tried after it

    std::vector<std::string> chosenGone_;
    BackupMaker backups_;
    ImportTallyKeeper tally_;  // guards itself: the progress thread reads it

    std::mutex state_;  // guards what follows: the progress thread reads it
    std::string currentFile_;
    uint64_t currentSize_ = 0;
    pid_t copyThread_ = 0;
    uint64_t writtenAtStart_ = 0;
    uint64_t lastBytes_ = 0;
    bool inCopy_ = false;
    std::vector<std::filesystem::path> createdFolders_;
    std::set<std::filesystem::path> claimed_;  // what a dry run would have copied so far
    uint64_t runBytesTotal_ = 0;
    uint64_t runBytesDone_ = 0;
    std::chrono::steady_clock::time_point started_;
};
