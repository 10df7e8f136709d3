/*
 * Deletes chosen media files from one volume and reports each outcome. The run has two phases:
 * every given path is first resolved to an entry of the volume's listing, and only when all
 * resolve does deletion begin. After that a failed file does not stop the others; its cause is
 * worked out from the file system afterwards, and the exit status reflects whether any failed.
 */
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "host/commands.h"
#include "host/destination_space.h"
#include "host/import_plan.h"
#include "host/media_listing.h"
#include "host/result_names.h"
#include "host/source_opening.h"

namespace {

// The listed file that `path` names: its absolute path, or its path below the volume root.
MediaItem* FindListed(MediaListing& listing, const std::string& root, const std::string& path) {
    // Folds "." and ".." and doubled slashes, so "DCIM/./a.jpg" finds "DCIM/a.jpg". The path as
    // typed is compared too, for a listed path that is not itself in normal form.
    const std::string normal = std::filesystem::path(path).lexically_normal().string();
    for (auto& item : listing.items) {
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

// Why the library could not delete `path`: it answers only with a code, so look at the card.
DeleteFailure ExamineDeleteFailure(const std::filesystem::path& path) {
    // lstat looks at the entry itself, so a symbolic link whose target is gone still counts as
    // present. The checks run from the most specific cause to the vaguest, and the first that fits
    // is the answer.
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0)
        return {"the file is no longer on the card", "Run fxhost list to see what is there."};
    const auto folder = path.parent_path();
    // Tested before permissions because access also fails for writing on a read-only mount, which
    // would blame the user's rights instead. When the space cannot be measured, the next check
    // decides.
    if (const auto space = MeasureSpace(folder); space && space->readOnly) {
        return {"the card is read-only",
                "Slide the card's lock switch off, or mount it read-write, and try again."};
    }
    // Removing a file needs write and search permission on its folder, not on the file.
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        return {"permission denied in its folder on the card",
                "Delete as the user who owns the card's files."};
    }
    return {"the card refused the deletion",
            "Try again; if it fails again, dmesg may show the card's errors."};
}

void ReportDeleteFailure(Output& out, const MediaItem& item, FxResult result) {
    const DeleteFailure failure = ExamineDeleteFailure(item.path);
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
    std::vector<MediaItem*> chosen;
    for (const auto& path : options.paths) {
        MediaItem* item = FindListed(listing, open->volume.mountPath, path);
        if (item == nullptr) {
            host.out.Error(
                fmt::format("{} is not a media item of {}; nothing was deleted", path,
                            open->volume.mountPath),
                fmt::format("Run fxhost list {} to see the items.", open->volume.mountPath));
            return kExitUsage;
        }
        // One file may be named twice, as "DCIM/a.jpg" and by its absolute path. Both resolve to
        // the same pointer, so it is deleted and counted once. The pointers refer into
        // listing.items, which must not change until the loop below ends.
        if (std::find(chosen.begin(), chosen.end(), item) == chosen.end())
            chosen.push_back(item);
    }
    uint64_t deleted = 0;
    uint64_t failed = 0;
    for (MediaItem* item : chosen) {
        const FxResult result = item->item->Delete();
        if (result == FX_OK) {
            ++deleted;
            host.out.Event(fmt::format("deleted {}", item->path),
                           {{"event", "file"}, {"status", "deleted"}, {"path", item->path}});
        } else {
            ++failed;
            ReportDeleteFailure(host.out, *item, result);
        }
    }
    host.out.Event(fmt::format("{} deleted, {} failed", deleted, failed),
                   {{"event", "summary"}, {"deleted", deleted}, {"failed", failed}});
    // Partial success still exits as failed.
    return failed == 0 ? kExitOk : kExitFailed;
}
