// A name held by a different file, and the companions that go with a file either way.
#include <fmt/format.h>

#include "host/import_engine.h"

namespace fs = std::filesystem;

// True tells the caller to go on under another name, which is not chosen here; `result` is then
// left alone. False means the event is already settled. The taken path is noted under each policy.
bool ImportEngine::ApplyConflictPolicy(const fs::path& taken, FileEvent& event) {
    event.conflictWith = taken.string();
    switch (settings_.onConflict) {
        case ConflictPolicy::Rename:
            event.conflict = Conflict::Renamed;
            return true;
        case ConflictPolicy::Skip:
            event.result = FileResult::ConflictSkipped;
            event.conflict = Conflict::Skipped;
            if (settings_.deleteAfter) {
                event.original = Original::Kept;
                event.keptCause = "not imported: a different file has its name";
            }
            return false;
        case ConflictPolicy::Fail:
            break;
    }
    event.result = FileResult::Failed;
    event.conflict = Conflict::Failed;
    event.cause = "a different file is already there";
    return false;
}

// Needs `main` set and its outcome already decided, so a main file must be handled before its
// companions. True only lets the companion go on; its own name may still conflict.
bool ImportEngine::ShareMainFate(const PlannedItem& companion, FileEvent& event) {
    const PlannedItem& main = *companion.main;
    switch (main.outcome) {
        case FileResult::Copied:
        case FileResult::WouldCopy:
        case FileResult::AlreadyThere:
        case FileResult::AlreadyImported:
            return true;
        case FileResult::ConflictSkipped:
        case FileResult::Failed:
        case FileResult::NotReached:
            break;
    }
    // Beside the different file that holds the main file's name, it would describe that file.
    event.conflictWith = main.conflictWith;
    // A skip is passed on as a skip, not a failure, so the chosen policy does not turn companions
    // into errors.
    if (main.outcome == FileResult::ConflictSkipped) {
        event.result = FileResult::ConflictSkipped;
        event.conflict = Conflict::Skipped;
        event.cause = fmt::format("its main file {} was skipped: a different file is at {}",
                                  main.relative, main.conflictWith);
        if (settings_.deleteAfter) {
            event.original = Original::Kept;
            event.keptCause = "not imported: a different file has its main file's name";
        }
        return false;
    }
    event.result = FileResult::Failed;
    // Keeps the kind of failure: a main file that failed with no conflict gives its companion
    // None, while one marked Failed or Renamed gives Failed.
    event.conflict = main.conflict == Conflict::None ? Conflict::None : Conflict::Failed;
    event.cause = fmt::format("not copied: its main file {} failed", main.relative);
    return false;
}
