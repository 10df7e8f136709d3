// What becomes of a card's original under --delete-after when the import did not move it
// itself: already there, already imported, or copied with backups. The removal unit decides;
// this gathers the copies it counts and says why an original stays.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "host/import/import_events.h"
#include "host/import/import_plan.h"
#include "host/import/import_settings.h"
#include "host/import/original_removal.h"

// The fields of a file's event this part decides.
struct OriginalOutcome {
    Original original = Original::Untouched;
    std::string keptCause;    // why the original stayed
    std::string destination;  // when set, the recorded copy that vouched for it
};

class OriginalFate {
  public:
    // `removalsAllowed`: --delete-after, and the card was completely read.
    OriginalFate(const OriginalRemoval& removal, const ImportSettings& settings,
                 bool removalsAllowed)
        : removal_(removal), settings_(settings), removalsAllowed_(removalsAllowed) {}

    // A file already at planned.target, with the backups made or found of it.
    OriginalOutcome AlreadyThere(const PlannedItem& planned,
                                 const std::vector<CountedCopy>& backups) const;
    // A file the history knows, with the backups made or found of it.
    OriginalOutcome AlreadyImported(const PlannedItem& planned,
                                    const std::vector<CountedCopy>& backups) const;
    // A file copied to planned.target under --delete-after: after its backups when there are
    // backup folders, else as the removal unit's move left it (`verdict`).
    OriginalOutcome AfterCopy(const PlannedItem& planned, const RemovalVerdict& verdict,
                              const std::vector<CountedCopy>& backups) const;
    // What a dry run says of the original: whether it would go, or why it would stay.
    OriginalOutcome Foresee(const PlannedItem& planned) const;

  private:
    std::string KeptCause(const PlannedItem& planned) const;
    // The copy at `copy` and the file's backups vouch for the original: removed once the
    // removal unit proves them, unless the card was not completely read or this is a dry run.
    OriginalOutcome RemoveVouched(const PlannedItem& planned, const std::filesystem::path& copy,
                                  const std::vector<CountedCopy>& backups) const;

    const OriginalRemoval& removal_;
    const ImportSettings& settings_;
    const bool removalsAllowed_;
};
