// What becomes of a card's original under --delete-after when the import did not copy it
// itself, and why one stays. The removal unit decides; this only gathers the copies to count.
#include <filesystem>
#include <optional>
#include <string>

#include "host/import/content_hash.h"
#include "host/import/import_engine.h"

namespace fs = std::filesystem;

std::string ImportEngine::KeptCause(const PlannedItem& planned) const {
    if (!removalsAllowed_)
        return "the card was not completely read";
    return removal_->RefusalCause(planned.relative, OpenCardFile{});
}

void ImportEngine::AlreadyThere(PlannedItem& planned, FileEvent& event,
                                const std::vector<CountedCopy>& backups) {
    event.result = FileResult::AlreadyThere;
    if (!settings_.deleteAfter)
        return;
    event.original = Original::Kept;
    if (!settings_.verify) {
        // Size and time alone do not vouch for the copy's content.
        event.keptCause = "not copied by this run; --verify compares it first";
    } else {
        RemoveVouchedOriginal(planned, event, planned.target, backups);
    }
}

void ImportEngine::ForeseeRemoval(const PlannedItem& planned, FileEvent& event) const {
    event.original = Original::Kept;
    event.keptCause = removalsAllowed_
                          ? removal_->Foresee(removal_->OpenOriginal(
                                planned.relative, planned.item->size, planned.item->modified))
                          : KeptCause(planned);
    if (event.keptCause.empty())
        event.original = Original::WouldRemove;
}

void ImportEngine::RemoveVouchedOriginal(PlannedItem& planned, FileEvent& event,
                                         const fs::path& copy,
                                         const std::vector<CountedCopy>& backups) {
    event.original = Original::Kept;
    if (!removalsAllowed_) {
        event.keptCause = KeptCause(planned);
        return;
    }
    if (settings_.dryRun) {
        ForeseeRemoval(planned, event);
        return;
    }
    const OpenCardFile original =
        removal_->OpenOriginal(planned.relative, planned.item->size, planned.item->modified);
    // The counted copies: `copy` and the backups this run made or found.
    std::vector<CountedCopy> copies = {{copy}};
    copies.insert(copies.end(), backups.begin(), backups.end());
    const RemovalVerdict verdict =
        removal_->RemoveProven(*planned.item->item.get(), planned.relative, original, copies);
    event.original = verdict.removed ? Original::Removed : Original::Kept;
    event.keptCause = verdict.keptCause;
}

void ImportEngine::AlreadyImported(PlannedItem& planned, FileEvent& event) {
    event.result = FileResult::AlreadyImported;
    event.destination = planned.imported.front().destination;
    std::vector<CountedCopy> backups;
    if (!BackUpKnownFile(planned, event, backups))
        return;
    if (!settings_.deleteAfter)
        return;
    // The original goes only when a recorded copy is still there with the recorded content
    // and the removal unit finds it equal to the card file: another card of the same label can
    // hold a different photo under the same path, size and time.
    for (const auto& record : planned.imported) {
        const auto hash = HashFile(record.destination);
        if (!hash || HashText(*hash) != record.hash)
            continue;
        event.destination = record.destination;
        RemoveVouchedOriginal(planned, event, record.destination, backups);
        if (event.original == Original::Kept &&
            event.keptCause.find("differs from the card file") != std::string::npos)
            event.keptCause = "it differs from its recorded copy; --again imports it";
        return;
    }
    event.original = Original::Kept;
    event.keptCause = "its recorded copy is missing or changed";
}
