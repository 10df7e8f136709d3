/*
 * Deletes chosen media files from a card in two passes. RunDelete first lists the source, walks
 * the card itself through WalkCard and resolves each PATH with FindListed; a path that names no
 * item, or a name that several card files share, ends the command before anything is removed. The
 * second pass deletes the items one by one and goes on after a failure, so part of the choice may
 * be gone when the exit status reports one. Both passes use the same CardEntries, which also opens
 * each file so that a failure can be explained.
 */
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "host/card/card_audit.h"
#include "host/cli/commands.h"
#include "host/client/media_listing.h"
#include "host/client/source_opening.h"
#include "host/client/utf16_text.h"
#include "host/console/result_names.h"
#include "host/import/import_plan.h"
#include "host/import/original_removal.h"

namespace {

// The listed file that `path` names: its absolute path, or its path below the volume root.
MediaItem* FindListed(MediaListing& listing, const std::string& root, const std::string& path) {
    // Normalising works on the text alone, without touching the disk: "DCIM//100CANON/./A.JPG"
    // becomes "DCIM/100CANON/A.JPG". The path as typed is compared too.
    const std::string normal = std::filesystem::path(path).lexically_normal().string();
    for (auto& item : listing.items) {
        // The pointer leads into listing.items, so the vector must not grow or shrink while the
        // result is in use.
        if (item.path == path || item.path == normal)
            return &item;
        const auto relative = PathBelowRoot(item.path, root);
        if (relative && (*relative == path || *relative == normal))
            return &item;
    }
    return nullptr;
}

struct DeleteFailure {
    std::string cause;
    std::string hint;
};

// Why the library could not delete the item, in words and with what to do: the removal unit
// looked at the card through the file's own entry, since the library answers with a code.
DeleteFailure DescribeDeleteFailure(const OpenCardFile& original, const std::string& cause) {
    // The order matters: a cause the removal has named comes before the state of the opened file,
    // and the general answer is left for when neither explains the failure.
    if (cause == kProtectedCause)
        return {cause, "Unprotect it on the camera first, if it should go."};
    if (cause == kReadOnlyCardCause) {
        return {cause, "Slide the card's lock switch off, or mount it read-write, and try again."};
    }
    if (cause == kPermissionCause) {
        return {"permission denied in its folder on the card",
                "Delete as the user who owns the card's files."};
    }
    if (!original.valid()) {
        // Both codes count as gone: nothing has the name any more, or it leads into symbolic links
        // instead of to the file.
        const bool gone = original.error == ENOENT || original.error == ELOOP;
        return {gone ? "the file is no longer on the card" : original.cause,
                "Run fxhost list to see what is there."};
    }
    return {"the card refused the deletion",
            "Try again; if it fails again, dmesg may show the card's errors."};
}

// A card entry as text, each byte of it that is not valid UTF-8 written as \xNN, so that
// entries that show alike can be told apart.
std::string EscapedEntry(const std::string& entry) {
    std::string text;
    for (std::size_t at = 0; at < entry.size();) {
        const auto lead = static_cast<unsigned char>(entry[at]);
        // Length of the UTF-8 sequence that the lead byte announces: 0x41 gives 1, 0xC3 gives 2,
        // 0xE2 gives 3, 0xF0 gives 4. Stray continuation bytes (0x80 to 0xBF) also get 2 and are
        // left to the check below.
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        const std::string sequence = entry.substr(at, length);
        // The size test catches a sequence cut off by the end of the entry, where substr returns
        // fewer bytes: a final 0xC3 yields one byte instead of two.
        if (sequence.size() == length && LibraryText(sequence) == sequence) {
            text += sequence;
            at += length;
        } else {
            // Only the lead byte is escaped and skipped, so the bytes after it are examined afresh
            // and valid text following a bad byte stays readable. A lone 0xE9 is written as \xe9.
            text += fmt::format("\\x{:02x}", lead);
            ++at;
        }
    }
    return text;
}

// The card files that show as `relative`, when several do: which one is meant no name tells.
std::vector<std::string> SharedName(const CardEntries& card, const std::string& relative) {
    // An empty result means that the name is not ambiguous, which is how RunDelete reads it.
    std::vector<std::string> shown;
    for (const auto& entry : card.SharingName(relative)) shown.push_back(EscapedEntry(entry));
    return shown;
}

CardEntries WalkCard(const std::string& root, const std::vector<HostFormat>& formats,
                     const MediaListing& listing) {
    ListedNames listed;
    for (const auto& item : listing.items) {
        // Items outside the root have no relative path and are left out. Items with the same path
        // collect under one key, each with its size and time, so none replaces another.
        if (auto relative = PathBelowRoot(item.path, root))
            listed[std::move(*relative)].push_back({item.size, item.modified});
    }
    return AuditCard(root, formats, listed).files;
}

void ReportDeleteFailure(Output& out, const MediaItem& item, FxResult result,
                         const DeleteFailure& failure) {
    // In JSON mode the hint is not sent; the event carries the library's code next to the cause
    // instead.
    if (out.json()) {
        out.Json({{"event", "file"},
                  {"status", "failed"},
                  {"path", item.path},
                  {"code", ResultName(result)},
                  {"cause", failure.cause}});
        return;
    }
    out.Error(fmt::format("cannot delete {}: {}", item.path, failure.cause), failure.hint);
}

}  // namespace

int RunDelete(HostContext& host, const HostOptions& options) {
    int exitCode = kExitOk;
    auto open = OpenNamedSource(host.manager, host.out, options.source, exitCode);
    if (!open)
        return exitCode;
    // Only files: a folder is never removed through this command.
    auto listed = ListOpenSource(host.out, *open, ItemKinds::Files);
    if (!listed)
        return kExitFailed;
    MediaListing& listing = *listed;
    // Every path must name a listed item before anything is deleted.
    const std::string& root = open->volume.mountPath;
    // Walked once, before the choice is made, and used for the name check as well as for opening
    // each file later.
    const CardEntries card = WalkCard(root, host.formats, listing);
    std::vector<MediaItem*> chosen;
    for (const auto& path : options.paths) {
        MediaItem* item = FindListed(listing, root, path);
        if (item == nullptr) {
            host.out.Error(
                fmt::format("{} is not a media item of {}; nothing was deleted", path, root),
                fmt::format("Run fxhost list {} to see the items.", root));
            return kExitUsage;
        }
        const std::string relative = PathBelowRoot(item->path, root).value_or("");
        // The listing shows such files under one name, so deleting by it could hit the wrong one.
        // The escaped entries in the message let the user see which files clash.
        if (const auto sharing = SharedName(card, relative); !sharing.empty()) {
            host.out.Error(fmt::format("{} names {} files of the card: {}; nothing was deleted",
                                       path, sharing.size(), fmt::join(sharing, ", ")),
                           "Their names are not valid UTF-8 and show alike; delete them from "
                           "the camera.");
            return kExitUsage;
        }
        // The same file may be given twice, for instance once absolute and once below the root.
        // Both resolve to the same MediaItem, so comparing pointers keeps it from being deleted
        // twice and counted as a failure.
        if (std::find(chosen.begin(), chosen.end(), item) == chosen.end())
            chosen.push_back(item);
    }
    const OriginalRemoval removal(card);
    uint64_t deleted = 0;
    uint64_t failed = 0;
    for (MediaItem* item : chosen) {
        // Declared inside the loop, so that one item's cause cannot turn up in the next item's
        // report.
        std::string cause;
        const std::string relative = PathBelowRoot(item->path, root).value_or("");
        // Opened before the deletion, with the size and time from the listing.
        // DescribeDeleteFailure needs this result afterwards, when the deletion has failed.
        const OpenCardFile original = card.Open(relative, item->size, item->modified);
        const FxResult result = removal.Delete(*item->item.get(), relative, original, cause);
        if (result == FX_OK) {
            ++deleted;
            host.out.Event(fmt::format("deleted {}", item->path),
                           {{"event", "file"}, {"status", "deleted"}, {"path", item->path}});
        } else {
            ++failed;
            ReportDeleteFailure(host.out, *item, result, DescribeDeleteFailure(original, cause));
        }
    }
    host.out.Event(fmt::format("{} deleted, {} failed", deleted, failed),
                   {{"event", "summary"}, {"deleted", deleted}, {"failed", failed}});
    return failed == 0 ? kExitOk : kExitFailed;
}
