/*
 * Turns what the source enumerator yields into volumes with UTF-8 names and paths, and resolves
 * the source a user typed against that list. A scan comes first; matching then works purely on its
 * result and hands back pointers into it, so the scanned vector must outlive them unchanged.
 */
#include "host/client/volume_scan.h"

#include <cstdlib>
#include <filesystem>

#include "host/client/fx_ref.h"
#include "host/client/utf16_text.h"

namespace {

VolumeInfo FromRecord(const CPropSource& record) {
    VolumeInfo volume;
    volume.identifier = FromField(record.sourcePath, kRecordNameUnits);
    volume.mountPath = ToUtf8(volume.identifier);
    volume.name = ToUtf8(FromField(record.sourceDisplayName, kSourceDisplayNameUnits));
    return volume;
}

// Works on the text alone, so symbolic links stay unresolved and the path need not exist. From
// /media, "card/" becomes "/media/card"; the root keeps its only slash.
std::string NormalPath(std::string_view path) {
    std::error_code error;
    auto absolute = std::filesystem::absolute(std::filesystem::path(path), error);
    if (error)
        return std::string(path);
    std::string text = absolute.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

bool LooksLikePath(std::string_view source) {
    return source.find('/') != std::string_view::npos || source == "." || source == "..";
}

}  // namespace

VolumeScan ScanVolumes(ISourceManager& manager) {
    VolumeScan scan;
    FxRef<IEnumSource> sources;
    scan.result = manager.EnumSources(sources.out());
    if (scan.result != FX_OK || !sources)
        return scan;
    while (true) {
        CPropSource record{};
        record.header.propSize = kSourceRecordSize;
        const FxResult next = sources->Next(&record.header);
        if (next == FX_E_ENDOFLIST)
            break;
        // A failure midway keeps the volumes already read, so callers must look at result as well
        // as the list.
        if (next != FX_OK) {
            scan.result = next;
            break;
        }
        scan.volumes.push_back(FromRecord(record));
    }
    return scan;
}

std::vector<const VolumeInfo*> MatchVolumes(const std::vector<VolumeInfo>& volumes,
                                            std::string_view source) {
    std::vector<const VolumeInfo*> matches;
    const std::string wanted = NormalPath(source);
    for (const auto& volume : volumes) {
        // Mount paths are unique keys here: the first hit wins over any volume whose name is the
        // same text.
        if (volume.mountPath == source || volume.mountPath == wanted)
            return {&volume};
    }
    // Something written as a path never falls back to names.
    if (LooksLikePath(source))
        return matches;
    for (const auto& volume : volumes) {
        if (volume.name == source)
            matches.push_back(&volume);
    }
    return matches;
}

std::filesystem::path SystemRoot() {
    // secure_getenv: a set-user-ID host must not let its caller redirect what it reads.
    const char* root = secure_getenv("USBSOURCE_SYSROOT");
    return root != nullptr && *root != '\0' ? std::filesystem::path(root) : "/";
}
