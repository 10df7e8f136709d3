// The removable volumes the library offers, read from its source enumerator.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/contract/fx_interfaces.h"

struct VolumeInfo {
    std::string name;
    std::string mountPath;
    std::u16string identifier;  // the source record's sourcePath, for CreateSource
};

struct VolumeScan {
    FxResult result = FX_OK;
    std::vector<VolumeInfo> volumes;
};

VolumeScan ScanVolumes(ISourceManager& manager);

// SOURCE as the user gave it: a mount path (relative, or with a trailing "/", is fine), or a
// volume name when only one volume has it. Empty when nothing matches; several when ambiguous.
std::vector<const VolumeInfo*> MatchVolumes(const std::vector<VolumeInfo>& volumes,
                                            std::string_view source);

// The folder below which the system's tables are read: "/" unless USBSOURCE_SYSROOT names a
// fixture tree, as it does for the library.
std::filesystem::path SystemRoot();
