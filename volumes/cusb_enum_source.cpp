#include "volumes/cusb_enum_source.h"

#include <cstring>
#include <iterator>
#include <string>

#include "platform/mount_source.h"
#include "platform/system_log.h"
#include "platform/volume_services.h"
#include "plugin/shared/plugin_identity.h"
#include "plugin/shared/reference_count.h"
#include "text/transcode.h"
#include "text/ucs_primitives.h"

namespace {

constexpr int kLifsFirstVersion = 13;
constexpr unsigned int kSourceType = 6;
constexpr unsigned int kSourceCaps = 3;

bool IsAcceptedType(const std::string& typeName, bool lifsAllowed) {
    if (typeName == "msdos" || typeName == "exfat")
        return true;
    return lifsAllowed && typeName == "lifs";
}

// A volume without a name of its own is shown by the last component of its mount point.
std::string NameFromMountPoint(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size())
        return path;
    return path.substr(slash + 1);
}

}  // namespace

CUSBEnumSource::CUSBEnumSource() : m_itCurrent(m_lstVolumes.cend()) {}

bool CUSBEnumSource::Init() {
    IterateVolumes();
    static_cast<IEnumSource*>(this)->Reset();
    return true;
}

void CUSBEnumSource::IterateVolumes() {
    VolumeServices& services = Service<VolumeServices>::Get();
    const bool lifsAllowed = services.OperatingSystemMajorVersion() >= kLifsFirstVersion;
    m_lstVolumes.clear();

    const std::unique_ptr<VolumeScan> scan = services.BeginScan();
    if (scan == nullptr)
        return;
    for (const std::string& path : scan->MountPoints()) {
        const std::optional<std::string> device = AcceptedDevice(path, lifsAllowed, *scan);
        if (!device)
            continue;
        std::string name;
        if (!scan->VolumeName(path, *device, name))
            name = NameFromMountPoint(path);
        LogLine(name);
        m_lstVolumes.push_back(VolumeEntry{FromUtf8(path), FromUtf8(name), path});
    }
}

bool CUSBEnumSource::IsRemovableDrive(const char* path, bool lifsAllowed, VolumeScan& scan) {
    return AcceptedDevice(path, lifsAllowed, scan).has_value();
}

std::optional<std::string> CUSBEnumSource::AcceptedDevice(const std::string& path, bool lifsAllowed,
                                                          VolumeScan& scan) {
    // The type comes from the mount table and the mount point is examined last: a hung
    // driver then stalls the scan only at a volume that would be listed, never at another
    // mount. The conditions are all required, so their order changes no outcome.
    VolumeStatus status;
    if (!scan.MountRecord(path, status) || !IsAcceptedType(status.typeName, lifsAllowed))
        return std::nullopt;
    std::string device = DeviceNameFromMountFrom(status.mountFrom);
    bool removable = false;
    if (!scan.LookUpDevice(device, removable) || !removable)
        return std::nullopt;
    if (!scan.StatFs(path))
        return std::nullopt;
    return device;
}

bool CUSBEnumSource::QueryInterface(long /*iid*/, void** /*out*/) {
    return false;  // reached only through the pointer EnumSources hands out
}

long CUSBEnumSource::AddRef() {
    return AddReference(m_nRefCount);
}

long CUSBEnumSource::Release() {
    return ReleaseReference(this, m_nRefCount);
}

FxResult CUSBEnumSource::GetCount(long* count) {
    if (count == nullptr)
        return FX_E_INVALIDARG;
    *count = static_cast<long>(m_lstVolumes.size());
    return FX_OK;
}

FxResult CUSBEnumSource::Next(CProp* record) {
    // The size test comes first, so a wrong record is refused even at the end of the list.
    if (record == nullptr || record->propSize != kSourceRecordSize)
        return FX_E_INVALIDARG;
    if (m_itCurrent == m_lstVolumes.cend())
        return FX_E_ENDOFLIST;

    auto* source = reinterpret_cast<CPropSource*>(record);
    source->sourceCaps = kSourceCaps;
    std::memcpy(source->managerUID, kPluginUid, sizeof source->managerUID);
    source->sourceType = kSourceType;
    const VolumeEntry& entry = *m_itCurrent;
    ptucsncpy(source->sourcePath, entry.strMountPath.c_str(), kRecordNameUnits);
    ptucsncpy(source->sourceName, entry.strVolumeName.c_str(), kRecordNameUnits);
    ptucsncpy(source->sourceDisplayName, entry.strVolumeName.c_str(), kSourceDisplayNameUnits);
    ++m_itCurrent;
    return FX_OK;
}

const std::string* CUSBEnumSource::LastMountPoint() const {
    if (m_itCurrent == m_lstVolumes.cbegin())
        return nullptr;
    return &std::prev(m_itCurrent)->mountPointBytes;
}

FxResult CUSBEnumSource::Reset() {
    m_itCurrent = m_lstVolumes.cbegin();
    return FX_OK;
}
