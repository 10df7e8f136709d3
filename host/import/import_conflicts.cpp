// A name held by a different file, for a file alone or for its group, and the companions that
// go with a file either way.
#include <fmt/format.h>

#include "host/import/import_engine.h"

namespace fs = std::filesystem;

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

namespace {

// Whose name the different file holds (in DEST_DIR or a backup folder), when not the member's
// own: "" for its own.
std::string WhoseName(const PlannedItem& member) {
    const fs::path name = member.taken.filename();
    if (name == member.base.filename() || name == member.target.filename())
        return "";
    if (member.main == nullptr)
        return "its companion";
    if (name == member.main->base.filename())
        return "its main file";
    return "another companion of its main file";
}

}  // namespace

bool ImportEngine::ApplyGroupConflict(const PlannedItem& planned, FileEvent& event) {
    const bool copies = ApplyConflictPolicy(planned.taken, event);
    if (const std::string whose = WhoseName(planned); !whose.empty()) {
        event.cause =
            fmt::format("a different file is at {}, where {} goes", planned.taken.string(), whose);
        if (event.original == Original::Kept)
            event.keptCause = "not imported: a different file has the name of " + whose;
    }
    if (!copies)
        return false;
    // The main file's recorded copy stays where it is: its companion cannot take another stem.
    if (planned.main != nullptr && planned.main->decision == Decision::AlreadyImported) {
        event.result = FileResult::Failed;
        event.conflict = Conflict::Failed;
        event.cause =
            "a different file has its name beside its main file's copy, imported "
            "before (--again imports it anew with its main file)";
        return false;
    }
    return true;
}

bool ImportEngine::NameTakenMeanwhile(PlannedItem& planned, FileEvent& event) {
    if (event.conflict == Conflict::None && !ApplyConflictPolicy(planned.target, event))
        return false;
    // The main file's copy is in place already: its companion cannot move without it.
    if (planned.main != nullptr) {
        event.result = FileResult::Failed;
        event.conflict = Conflict::Failed;
        event.cause = "another file took its name beside its main file's copy meanwhile";
        return false;
    }
    PlaceGroup(planned, settings_, claimed_);
    switch (planned.decision) {
        case Decision::Conflict:
            event.conflictWith = planned.taken.string();
            [[fallthrough]];
        case Decision::Copy:
            return true;
        case Decision::Refused:
        case Decision::AlreadyThere:
        case Decision::AlreadyImported:
            break;
    }
    event.result = FileResult::Failed;
    event.cause = planned.decision == Decision::Refused ? planned.why
                                                        : "another file took the name meanwhile";
    return false;
}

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
    event.conflict = main.conflict == Conflict::None ? Conflict::None : Conflict::Failed;
    event.cause = fmt::format("not copied: its main file {} failed", main.relative);
    return false;
}
