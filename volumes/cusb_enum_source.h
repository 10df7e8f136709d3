// The host's IEnumSource over the removable volumes. The mounted volumes are scanned once, at
// Init; Next then hands out one source record per accepted volume, in the system's order.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plugin/contract/fx_interfaces.h"
#include "text/ustring.h"

class VolumeScan;  // platform/volume_services.h

struct VolumeEntry {
    UString strMountPath;
    UString strVolumeName;
};

class CUSBEnumSource final : public IEnumSource {
  public:
    CUSBEnumSource();
    ~CUSBEnumSource() = default;

    bool Init();
    void IterateVolumes();
    // Whether the volume at `path` is a source: an accepted file-system type on a disk that
    // the device registry calls removable. `scan` is the snapshot the question is put to.
    static bool IsRemovableDrive(const char* path, bool lifsAllowed, VolumeScan& scan);

    // IFxBase
    bool QueryInterface(long iid, void** out) override;
    long AddRef() override;
    long Release() override;

    // IEnum
    FxResult GetCount(long* count) override;
    FxResult Next(CProp* record) override;
    FxResult Reset() override;

  private:
    // The device name of the volume at `path` when it is a source; the same name serves the
    // registry and the name lookup.
    static std::optional<std::string> AcceptedDevice(const std::string& path, bool lifsAllowed,
                                                     VolumeScan& scan);

    long m_nRefCount = 1;
    std::vector<VolumeEntry> m_lstVolumes;
    std::vector<VolumeEntry>::const_iterator m_itCurrent;
};
