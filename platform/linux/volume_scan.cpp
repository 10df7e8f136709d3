// platform/linux/: the only place that calls the operating system.
#include "platform/linux/volume_scan.h"

#include <errno.h>
#include <sys/stat.h>

#include "platform/linux/block_probe.h"
#include "platform/linux/outside_text.h"
#include "platform/linux/udev_database.h"

namespace {

// Linux names for the FAT family and exFAT, as the scan knows them.
std::string ScanTypeName(const std::string& linuxType) {
    if (linuxType == "vfat" || linuxType == "msdos" || linuxType == "fat")
        return "msdos";
    return linuxType;  // "exfat" already matches; everything else stands as it is
}

// User-space drivers (ntfs-3g, exfat-fuse) mount as fuseblk, optionally with a subtype.
bool IsFuseBlock(const std::string& linuxType) {
    return linuxType == "fuseblk" || linuxType.starts_with("fuseblk.");
}

}  // namespace

LinuxVolumeScan::LinuxVolumeScan(const std::filesystem::path& root, MountTable table)
    : root_(root), table_(std::move(table)), registry_(root), names_(root) {}

const std::vector<std::string>& LinuxVolumeScan::MountPoints() {
    return table_.VisibleMountPoints();
}

bool LinuxVolumeScan::MountRecord(const std::string& path, VolumeStatus& status) {
    const MountEntry* entry = table_.TopEntry(path);
    if (entry == nullptr)
        return false;
    status.typeName = TypeName(*entry);
    status.mountFrom = entry->source;
    return true;
}

bool LinuxVolumeScan::StatFs(const std::string& path) {
    struct stat ignored {};
    // A mount point the user may not look into (a FUSE mount of another user, a folder of
    // another user's session) is still mounted: listing it then finds nothing to open.
    return stat(path.c_str(), &ignored) == 0 || errno == EACCES;
}

std::string LinuxVolumeScan::TypeName(const MountEntry& entry) const {
    if (!IsFuseBlock(entry.fsType))
        return ScanTypeName(entry.fsType);
    // udev's record first: reading the device needs rights that most users lack.
    const std::optional<UdevFileSystem> udev = ReadUdevFileSystem(root_, entry.device);
    if (udev && !udev->type.empty())
        return ScanTypeName(udev->type);
    const std::string node = DeviceNodeName(entry.source);
    if (node.empty())
        return entry.fsType;
    std::string probed;
    if (!ProbeSuperblockTag(root_ / "dev" / node, "TYPE", probed))
        return entry.fsType;
    return ScanTypeName(probed);
}

bool LinuxVolumeScan::LookUpDevice(const std::string& deviceName, bool& removable) {
    return registry_.LookUp(deviceName, removable);
}

bool LinuxVolumeScan::VolumeName(const std::string& path, const std::string& deviceName,
                                 std::string& name) {
    const MountEntry* entry = table_.TopEntry(path);
    if (entry != nullptr) {
        const std::optional<UdevFileSystem> udev = ReadUdevFileSystem(root_, entry->device);
        if (udev && !udev->label.empty()) {
            name = udev->label;
            return true;
        }
    }
    return IsPlainDeviceName(deviceName) && names_.LabelOf(deviceName, name);
}
