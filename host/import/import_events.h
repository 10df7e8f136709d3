// What an import tells whoever watches it: one event per file, progress during a copy, notes,
// and the summary. The text output, --json and any other view (a report file, a web page) are
// each an ImportListener; the engine knows none of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/card/card_audit.h"

enum class FileResult {
    Copied,           // a new copy, possibly under a free name beside a conflicting one
    WouldCopy,        // dry run
    AlreadyThere,     // the same file stands at the destination
    AlreadyImported,  // the import history knows this card file
    ConflictSkipped,  // a different file holds the name and --on-conflict skip
    Failed,
    NotReached,  // the run stopped first; never sent as an event, only counted
};

enum class Conflict { None, Renamed, Skipped, Failed };

enum class Original { Untouched, Removed, Kept, WouldRemove };

// One further copy of a file, with --backup.
struct BackupEvent {
    std::string destination;
    std::string result;  // "copied", "already-there", "failed"
    bool renamed = false;
    std::string cause;  // for "failed"
};

struct FileEvent {
    std::string cardPath;     // absolute, as listed
    std::string relative;     // below the card root
    std::string destination;  // where the copy is (or would be, or stands)
    bool elsewhere = false;   // the destination is not DEST_DIR/relative
    uint64_t size = 0;
    FileResult result = FileResult::Failed;
    Conflict conflict = Conflict::None;
    std::string conflictWith;  // the path whose name was taken
    std::string cause;  // for Failed or skipped, in plain words; for a group's rename, whose name
    std::string code;   // the library's result code, when it gave one
    Original original = Original::Untouched;
    std::string keptCause;    // why the original stayed, with --delete-after
    std::string historyNote;  // set when the history could not record the copy
    std::string nameNote;     // set when the card name is not valid UTF-8
    std::string captured;     // when it was taken, ISO 8601; empty for a companion
    std::string dateSource;   // where that came from: "exif", "video", "mtime"
    std::vector<BackupEvent> backups;
};

// After the card walk and the plan, before the first file.
struct ImportStart {
    uint64_t files = 0;
    uint64_t bytes = 0;        // of every listed file
    uint64_t bytesToCopy = 0;  // of the files that will be copied
};

struct FileStart {
    std::string relative;
    uint64_t size = 0;
};

// During a copy: `bytes` of the file written so far, from the process's own counters.
struct ProgressEvent {
    std::string relative;
    uint64_t bytes = 0;
    uint64_t total = 0;
    uint64_t filesDone = 0;
    uint64_t filesTotal = 0;
    uint64_t runBytesDone = 0;  // files handled so far, the current one's bytes included
    uint64_t runBytesTotal = 0;
    uint64_t runBytesCopied = 0;  // what was really copied, for the throughput
    double elapsedSeconds = 0;
};

// A first request to stop (Ctrl-C, SIGTERM, SIGHUP): the run ends after the current file.
struct StopNotice {
    std::string currentFile;  // empty between files
    uint64_t bytesLeft = 0;   // of the current file
    std::string signal;       // the signal that asked it ("SIGTERM"); empty when none did
};

struct ImportTally {
    uint64_t listed = 0;
    uint64_t copied = 0;  // renamed conflicts included
    uint64_t alreadyThere = 0;
    uint64_t alreadyImported = 0;
    uint64_t conflicts = 0;
    uint64_t conflictsRenamed = 0;
    uint64_t conflictsSkipped = 0;
    uint64_t conflictsFailed = 0;
    uint64_t failed = 0;  // failed conflicts included
    uint64_t notReached = 0;
    uint64_t removed = 0;
    uint64_t originalsKept = 0;
    uint64_t bytesCopied = 0;  // in a dry run, the bytes that would be copied
};

// What one --backup folder received in a run.
struct BackupTally {
    std::string folder;
    uint64_t copied = 0;
    uint64_t alreadyThere = 0;
    uint64_t failed = 0;
};

struct ImportSummary {
    ImportTally tally;
    std::string source;
    std::string destination;
    bool dryRun = false;
    bool deleteAfter = false;
    bool interrupted = false;
    std::string signal;                   // the signal that interrupted it; empty when none did
    std::string stoppedBy;                // the fatal cause that ended the run early
    std::string stoppedDuring;            // the file whose copy a second signal cut short
    std::vector<std::string> keptCauses;  // one per distinct cause, with its count
    std::vector<std::string> conflictPaths;
    std::vector<std::string> unrecorded;  // files the history could not record
    std::vector<BackupTally> backups;     // one per --backup folder, in their order
    bool cardIncomplete = false;
    uint64_t unreadableFolders = 0;
    uint64_t unlistedFiles = 0;
};

class ImportListener {
  public:
    virtual ~ImportListener() = default;
    // The card walk, before any file.
    virtual void OnAudit(const CardAudit& /*audit*/) {}
    virtual void OnStart(const ImportStart& /*start*/) {}
    virtual void OnFileStarted(const FileStart& /*start*/) {}
    // From the progress thread, at least once a second while a file is copied.
    virtual void OnProgress(const ProgressEvent& /*progress*/) {}
    virtual void OnFile(const FileEvent& /*file*/) {}
    // From the progress thread, as soon as the first request to stop arrives.
    virtual void OnStopping(const StopNotice& /*notice*/) {}
    // Another import holds `folder`, a destination root: this one waits until it ends.
    virtual void OnWaiting(const std::string& /*folder*/) {}
    // `folder` is not locked against other imports, for `cause`; the run goes on.
    virtual void OnUnlocked(const std::string& /*folder*/, const std::string& /*cause*/) {}
    // A failure of the whole run (not enough space), with what to do about it.
    virtual void OnError(const std::string& /*message*/, const std::string& /*hint*/) {}
    // The last event; from the progress thread when a second request stops the run at once.
    virtual void OnSummary(const ImportSummary& /*summary*/) {}
};
