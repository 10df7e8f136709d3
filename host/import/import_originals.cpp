// What becomes of a card's original under --delete-after when the import did not move it
// itself, and why one stays. The removal unit decides; this only gathers the copies to count.
#include "host/import/import_originals.h"

#include <utility>

#include "host/import/content_hash.h"

namespace fs = std::filesystem;

namespace {

OriginalOutcome Outcome(Original original, std::string keptCause = "") {
    OriginalOutcome outcome;
    outcome.original = original;
    outcome.keptCause = std::move(keptCause);
    return outcome;
}

}  // namespace

std::string OriginalFate::KeptCause(const PlannedItem& planned) const {
    if (!removalsAllowed_)
        return "the card was not completely read";
    return removal_.RefusalCause(planned.relative, OpenCardFile{});
}

OriginalOutcome OriginalFate::AlreadyThere(const PlannedItem& planned,
                                           const std::vector<CountedCopy>& backups) const {
    if (!settings_.deleteAfter)
        return {};
    // Size and time alone do not vouch for the copy's content.
    if (!settings_.verify)
        return Outcome(Original::Kept, "not copied by this run; --verify compares it first");
    return RemoveVouched(planned, planned.target, backups);
}

OriginalOutcome OriginalFate::Foresee(const PlannedItem& planned) const {
    OriginalOutcome outcome = Outcome(Original::Kept);
    outcome.keptCause = removalsAllowed_
                            ? removal_.Foresee(removal_.OpenOriginal(
                                  planned.relative, planned.item->size, planned.item->modified))
                            : KeptCause(planned);
    if (outcome.keptCause.empty())
        outcome.original = Original::WouldRemove;
    return outcome;
}

OriginalOutcome OriginalFate::RemoveVouched(const PlannedItem& planned, const fs::path& copy,
                                            const std::vector<CountedCopy>& backups) const {
    if (!removalsAllowed_)
        return Outcome(Original::Kept, KeptCause(planned));
    if (settings_.dryRun)
        return Foresee(planned);
    const OpenCardFile original =
        removal_.OpenOriginal(planned.relative, planned.item->size, planned.item->modified);
    // The counted copies: `copy` and the backups this run made or found.
    std::vector<CountedCopy> copies = {{copy}};
    copies.insert(copies.end(), backups.begin(), backups.end());
    const RemovalVerdict verdict =
        removal_.RemoveProven(*planned.item->item.get(), planned.relative, original, copies);
    return Outcome(verdict.removed ? Original::Removed : Original::Kept, verdict.keptCause);
}

OriginalOutcome OriginalFate::AfterCopy(const PlannedItem& planned, const RemovalVerdict& verdict,
                                        const std::vector<CountedCopy>& backups) const {
    // The first copy is read back past the caches by the removal unit; the backups' own
    // read-backs were made as they were written.
    if (!settings_.backups.empty())
        return RemoveVouched(planned, planned.target, backups);
    if (verdict.removed)
        return Outcome(Original::Removed);
    return Outcome(Original::Kept, removalsAllowed_ && !verdict.keptCause.empty()
                                       ? verdict.keptCause
                                       : KeptCause(planned));
}

OriginalOutcome OriginalFate::AlreadyImported(const PlannedItem& planned,
                                              const std::vector<CountedCopy>& backups) const {
    // The original goes only when a recorded copy is still there with the recorded content
    // and the removal unit finds it equal to the card file: another card of the same label can
    // hold a different photo under the same path, size and time.
    for (const auto& record : planned.imported) {
        const auto hash = HashFile(record.destination);
        if (!hash || HashText(*hash) != record.hash)
            continue;
        OriginalOutcome outcome = RemoveVouched(planned, record.destination, backups);
        outcome.destination = record.destination;
        if (outcome.original == Original::Kept &&
            outcome.keptCause.find("differs from the card file") != std::string::npos)
            outcome.keptCause = "it differs from its recorded copy; --again imports it";
        return outcome;
    }
    return Outcome(Original::Kept, "its recorded copy is missing or changed");
}
