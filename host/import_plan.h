// The first look at every listed item, before anything is copied: where it goes and what
// stands there, and whether the history knows it. The space check and a dry run need it all.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/capture_time.h"
#include "host/import_events.h"
#include "host/import_history.h"
#include "host/import_settings.h"
#include "host/media_listing.h"
#include "host/name_conflict.h"

enum class Decision { Copy, AlreadyThere, AlreadyImported, Conflict, Refused };

struct PlannedItem {
    MediaItem* item = nullptr;
    std::string relative;  // below the card root ("" when refused before it was known)
    std::filesystem::path target;
    Decision decision = Decision::Refused;
    std::string why;                     // for Refused
    int64_t cardModified = 0;            // the card file's own time, for the history
    std::vector<ImportRecord> imported;  // earlier imports, when the history knows the file
    CaptureInfo capture;                 // when it was taken (not read for a companion)
    const PlannedItem* main = nullptr;   // the file a companion travels with, planned before it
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
                      const CardIdentity& card);

// The decisions to copy looked at again, as another import may have copied or recorded those
// files since: the layout is not asked again (its {seq} counts on).
void ReviewPlan(ImportPlan& plan, const ImportSettings& settings, ImportHistory* history,
                const CardIdentity& card);

// A companion's place beside its main file's copy, wherever that copy finally went, and what
// stands there. Nothing changes for an item the history already knows.
void FollowMain(PlannedItem& companion, const ImportSettings& settings);

// The item's path below the volume root, or nullopt when it does not lie below it or holds
// an empty, "." or ".." component (it would land outside the destination).
std::optional<std::string> PathBelowRoot(std::string_view itemPath, std::string_view root);
