/*
 * Finds the one removable volume that the user's text names, opens it through the source manager
 * and lists its items. Each step needs the one before: a scan, a match that must be unique, then
 * creation of the source. Failures are reported where they occur and come back as nullopt. A
 * failed scan or open sets kExitFailed, while a missing or ambiguous volume sets kExitUsage; on
 * success the exit code is left untouched.
 */
#include "host/client/source_opening.h"

#include <fmt/format.h>

#include "host/client/utf16_text.h"

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be local to its own source.
const char* const kNoVolumeHint =
    "Insert the card or stick and check that it is mounted: findmnt -t vfat,exfat,fuseblk "
    "lists FAT and exFAT mounts, and lsblk -o NAME,RM,FSTYPE,MOUNTPOINT shows which disks are "
    "removable (RM 1).";

namespace {

std::string VolumeList(const std::vector<const VolumeInfo*>& volumes) {
    std::string list;
    for (const auto* volume : volumes) {
        list += fmt::format("{}{} ({})", list.empty() ? "" : ", ", volume->mountPath, volume->name);
    }
    return list;
}

// The pointers refer into the given vector, which must outlive them and not be resized meanwhile.
std::vector<const VolumeInfo*> All(const std::vector<VolumeInfo>& volumes) {
    std::vector<const VolumeInfo*> all;
    for (const auto& volume : volumes) all.push_back(&volume);
    return all;
}

}  // namespace

std::optional<OpenSource> OpenNamedSource(ISourceManager& manager, Output& out,
                                          std::string_view source, int& exitCode) {
    VolumeScan scan = ScanVolumes(manager);
    if (scan.result != FX_OK) {
        out.Error("the library could not list the removable volumes", scan.result);
        exitCode = kExitFailed;
        return std::nullopt;
    }
    if (scan.volumes.empty()) {
        out.Error("no removable volume found", kNoVolumeHint);
        exitCode = kExitUsage;
        return std::nullopt;
    }
    const auto matches = MatchVolumes(scan.volumes, source);
    if (matches.size() != 1) {
        const bool ambiguous = matches.size() > 1;
        out.Error(ambiguous ? fmt::format("several volumes are named \"{}\"", source)
                            : fmt::format("source \"{}\" not found", source),
                  fmt::format("{}: {}. Run fxhost sources to list them.",
                              ambiguous ? "Give the mount path instead" : "Removable volumes",
                              // Only the namesakes are the choice to make.
                              VolumeList(ambiguous ? matches : All(scan.volumes))));
        exitCode = kExitUsage;
        return std::nullopt;
    }
    // Copies the volume, since the result outlives the local scan.
    OpenSource open{*matches.front(), {}};
    const FxResult result = manager.CreateSource(Units(open.volume.identifier), open.source.out());
    if (result != FX_OK || !open.source) {
        out.Error(fmt::format("cannot open the source {}", open.volume.mountPath), result,
                  "It may have been unmounted; run fxhost sources.");
        exitCode = kExitFailed;
        return std::nullopt;
    }
    return open;
}

void ReportListingFailure(Output& out, const OpenSource& open, FxResult result) {
    out.Error(fmt::format("cannot list the media of {}", open.volume.mountPath), result);
}

std::optional<MediaListing> ListOpenSource(Output& out, OpenSource& open, ItemKinds kinds) {
    MediaListing listing = ListMedia(*open.source.get(), kinds);
    // Entries read before the failure are discarded with the listing.
    if (listing.result != FX_OK) {
        ReportListingFailure(out, open, listing.result);
        return std::nullopt;
    }
    return listing;
}
