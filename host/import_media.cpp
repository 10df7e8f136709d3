#include "host/import_media.h"

#include <fmt/format.h>

#include <filesystem>

#include "host/import_report.h"
#include "host/interrupt.h"
#include "host/media_listing.h"
#include "host/result_names.h"
#include "host/utf16_text.h"

namespace fs = std::filesystem;

namespace {

// Told 100 by Acquire once the copy is done; the live line already tracks that.
bool OnCopyDone(long& /*percent*/) {
    return true;
}

FileOutcome FromResult(FxResult result, bool deleteAfter) {
    if (result == FX_OK)
        return {FileStatus::Copied, {}, {}};
    if (result == FX_E_EXISTS)
        return {FileStatus::Skipped, {}, {}};
    const std::string code = ResultName(result);
    if (result == FX_E_ACCESS && deleteAfter) {
        return {FileStatus::Failed, "copied, but the original could not be removed", code};
    }
    return {FileStatus::Failed, code, code};
}

FileOutcome AcquireOne(MediaItem& item, const fs::path& target, const ImportSettings& settings) {
    std::error_code error;
    if (settings.dryRun) {
        return {fs::exists(target, error) ? FileStatus::Skipped : FileStatus::WouldCopy, {}, {}};
    }
    fs::create_directories(target.parent_path(), error);
    if (error) {
        return {FileStatus::Failed,
                fmt::format("cannot create {}: {}", target.parent_path().string(), error.message()),
                {}};
    }
    const auto destination = ToUtf16(target.string());
    if (!destination)
        return {FileStatus::Failed, "the destination path is not UTF-8", {}};
    return FromResult(item.item->Acquire(Units(*destination), settings.deleteAfter, OnCopyDone),
                      settings.deleteAfter);
}

}  // namespace

std::optional<std::string> CheckDestination(Output& out, std::string_view folder) {
    std::error_code error;
    const fs::path path = fs::absolute(fs::path(folder), error).lexically_normal();
    const auto status = fs::status(path, error);
    if (!fs::exists(status)) {
        out.Error(fmt::format("destination {} does not exist", folder),
                  fmt::format("Create it first: mkdir -p {}", folder));
        return std::nullopt;
    }
    if (!fs::is_directory(status)) {
        out.Error(fmt::format("destination {} is not a folder", folder),
                  "Name the folder the media should go into.");
        return std::nullopt;
    }
    std::string text = path.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

std::optional<std::string> PathBelowRoot(std::string_view itemPath, std::string_view root) {
    std::string prefix(root);
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
    if (!itemPath.starts_with(prefix))
        return std::nullopt;
    const std::string_view relative = itemPath.substr(prefix.size());
    // Split by hand: path iteration folds "//" and would let "/etc" through as absolute.
    for (std::size_t start = 0;;) {
        const std::size_t slash = relative.find('/', start);
        const std::string_view component = relative.substr(start, slash - start);
        if (component.empty() || component == "." || component == "..")
            return std::nullopt;
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return std::string(relative);
}

int ImportMedia(Output& out, OpenSource& open, const ImportSettings& settings) {
    auto listed = ListOpenSource(out, open, ItemKinds::Files);
    if (!listed)
        return kExitFailed;
    MediaListing& listing = *listed;
    if (!settings.only.empty()) {
        std::erase_if(listing.items,
                      [&](const MediaItem& item) { return !settings.only.contains(item.path); });
    }
    WatchForInterrupt();
    ImportReport report(out, listing);
    bool interrupted = false;
    for (auto& item : listing.items) {
        if (InterruptRequested() || (settings.stop != nullptr && *settings.stop)) {
            interrupted = true;
            break;
        }
        const auto relative = PathBelowRoot(item.path, open.volume.mountPath);
        report.Start(item);
        if (!relative) {
            report.Finish(item, item.path, {},
                          {FileStatus::Failed, "not below the volume root", {}});
            continue;
        }
        const fs::path target = fs::path(settings.destination) / *relative;
        report.Finish(item, *relative, target, AcquireOne(item, target, settings));
    }
    ImportTally tally = report.Close();
    tally.interrupted = interrupted;
    PrintSummary(out, open, settings, tally, listing.items.size());
    if (tally.interrupted)
        return kExitInterrupted;
    return tally.failed == 0 ? kExitOk : kExitFailed;
}
