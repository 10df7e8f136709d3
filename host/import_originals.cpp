// What becomes of a card's original under --delete-after when the import did not copy it
// itself, and why one stays.
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "host/content_hash.h"
#include "host/import_engine.h"

namespace fs = std::filesystem;

namespace {

std::string CardRefusal(const std::string& cardFile) {
    struct statvfs info {};
    const fs::path folder = fs::path(cardFile).parent_path();
    if (statvfs(folder.c_str(), &info) == 0 && (info.f_flag & ST_RDONLY) != 0)
        return "the card is read-only";
    if (access(folder.c_str(), W_OK) != 0)
        return "permission denied on the card";
    return "the card refused the removal";
}

}  // namespace

std::string ImportEngine::KeptCause(const PlannedItem& planned) const {
    if (!removalsAllowed_)
        return "the card was not completely read";
    return CardRefusal(planned.item->path);
}

void ImportEngine::AlreadyThere(PlannedItem& planned, FileEvent& event) {
    event.result = FileResult::AlreadyThere;
    if (!settings_.deleteAfter)
        return;
    event.original = Original::Kept;
    if (!settings_.verify) {
        // Size and time alone do not vouch for the copy's content.
        event.keptCause = "not copied by this run; --verify compares it first";
    } else {
        // The content was compared: the file at the destination is this one.
        RemoveVouchedOriginal(planned, event);
    }
}

void ImportEngine::RemoveVouchedOriginal(PlannedItem& planned, FileEvent& event) {
    if (!removalsAllowed_) {
        event.original = Original::Kept;
        event.keptCause = "the card was not completely read";
    } else if (settings_.dryRun) {
        event.original = Original::WouldRemove;
    } else {
        const FxResult removed = planned.item->item->Delete();
        event.original = removed == FX_OK ? Original::Removed : Original::Kept;
        if (removed != FX_OK)
            event.keptCause = CardRefusal(planned.item->path);
    }
}

void ImportEngine::AlreadyImported(PlannedItem& planned, FileEvent& event) {
    event.result = FileResult::AlreadyImported;
    event.destination = planned.imported.front().destination;
    if (!BackUpKnownFile(planned, event))
        return;
    if (!settings_.deleteAfter)
        return;
    // The original goes only when a recorded copy is still there with the recorded content,
    // and the card file holds that content too: another card of the same label can hold a
    // different photo under the same path, size and time.
    std::optional<std::string> cardHash;
    for (const auto& record : planned.imported) {
        const auto hash = HashFile(record.destination);
        if (!hash || HashText(*hash) != record.hash)
            continue;
        event.destination = record.destination;
        if (!cardHash) {
            const auto read = HashFile(planned.item->path);
            cardHash = read ? HashText(*read) : "";
        }
        if (*cardHash != record.hash) {
            event.original = Original::Kept;
            event.keptCause = cardHash->empty()
                                  ? "the file cannot be read on the card"
                                  : "it differs from its recorded copy; --again imports it";
            return;
        }
        RemoveVouchedOriginal(planned, event);
        return;
    }
    event.original = Original::Kept;
    event.keptCause = "its recorded copy is missing or changed";
}
