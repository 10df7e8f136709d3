#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

#include "host/commands.h"
#include "host/import_plan.h"
#include "host/media_listing.h"
#include "host/result_names.h"
#include "host/source_opening.h"

namespace {

// The listed file that `path` names: its absolute path, or its path below the volume root.
MediaItem* FindListed(MediaListing& listing, const std::string& root, const std::string& path) {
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
        if (std::find(chosen.begin(), chosen.end(), item) == chosen.end())
            chosen.push_back(item);
    }
    uint64_t deleted = 0;
    uint64_t failed = 0;
    for (MediaItem* item : chosen) {
        const FxResult result = item->item->Delete();
        nlohmann::json event = {{"event", "file"},
                                {"status", result == FX_OK ? "deleted" : "failed"},
                                {"path", item->path}};
        if (result == FX_OK) {
            ++deleted;
            host.out.Event(fmt::format("deleted {}", item->path), event);
        } else {
            ++failed;
            event["code"] = ResultName(result);
            host.out.Event(fmt::format("failed  {}: {}", item->path, ResultName(result)), event);
        }
    }
    host.out.Event(fmt::format("{} deleted, {} failed", deleted, failed),
                   {{"event", "summary"}, {"deleted", deleted}, {"failed", failed}});
    return failed == 0 ? kExitOk : kExitFailed;
}
