// The first look at every listed item, before anything is copied: where it goes and what
// stands there, and whether the history knows it. The space check and a dry run need it all.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "host/card/card_entries.h"
#include "host/client/media_listing.h"
#include "host/history/import_history.h"
#include "host/import/import_events.h"
#include "host/import/import_settings.h"
#include "host/import/name_conflict.h"
#include "host/metadata/capture_time.h"

enum class Decision { Copy, AlreadyThere, AlreadyImported, Conflict, Refused };

struct PlannedItem {
    MediaItem* item = nullptr;
    std::string relative;          // below the card root ("" when refused before it was known)
    std::filesystem::path base;    // where the layout puts it (a companion: beside its main's)
    std::filesystem::path target;  // where it goes: base, or its group's numbered stem
    std::filesystem::path taken;   // for Conflict: the different file that moved its group
    Decision decision = Decision::Refused;
    std::string why;                       // for Refused
    int64_t cardModified = 0;              // the card file's own time, for the history
    std::vector<ImportRecord> imported;    // earlier imports, when the history knows the file
    CaptureInfo capture;                   // when it was taken (not read for a companion)
    const PlannedItem* main = nullptr;     // the file a companion travels with, planned before it
    std::vector<PlannedItem*> companions;  // of a main file, planned right after it
    const CardEntries* card = nullptr;     // where its card file is reached by its own entry
    // How the file ended, once handled: a companion takes its main file's fate.
    FileResult outcome = FileResult::NotReached;
    Conflict conflict = Conflict::None;
    std::string conflictWith;
};

struct ImportPlan {
    std::vector<PlannedItem> items;
    uint64_t bytesToCopy = 0;  // new copies and renamed conflicts
};

// Items in listing order, except that each companion comes right after its main file.
ImportPlan PlanImport(std::vector<MediaItem>& items, const std::string& cardRoot,
                      const ImportSettings& settings, ImportHistory* history,
                      const CardIdentity& card, const CardEntries& files);

// Where a main file and its companions go, decided together from what stands at their names
// now: one stem for all, the first (the layout's, then _2, _3, ...) where no member's name holds
// a different file. There, a member that finds the same file is already there and the others
// are copied. When that stem is not the layout's and no member is already there, the group is
// in conflict and every member is too. A member is already there only when its whole group
// fits at its stem: with its companion's name held by a different file, a main file already
// there is copied again with its companions under the free stem (or skipped or failed with
// them by the policy), so a companion never stands beside another file's main file nor goes
// without its own, and nothing on the card is left out under rename. Names in `claimed` count
// as taken (what this dry run would have copied). Files the history knows stay as they are;
// companions of a main file it knows go beside the copy it recorded in DEST_DIR.
void PlaceGroup(PlannedItem& main, const ImportSettings& settings,
                const std::set<std::filesystem::path>& claimed = {});

// Whether a name the group was to copy to is taken since it was placed (or `claimed`).
bool NamesTakenSince(const PlannedItem& main, const std::set<std::filesystem::path>& claimed);

// The decisions to copy looked at again, as another import may have copied or recorded those
// files since: the layout is not asked again (its {seq} counts on).
void ReviewPlan(ImportPlan& plan, const ImportSettings& settings, ImportHistory* history,
                const CardIdentity& card);

// The item's path below the volume root, or nullopt when it does not lie below it or holds
// an empty, "." or ".." component (it would land outside the destination).
std::optional<std::string> PathBelowRoot(std::string_view itemPath, std::string_view root);
