#include "platform/linux/volume_scan.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "platform/linux/block_registry.h"
#include "platform/linux/outside_text.h"
#include "platform/linux/udev_database.h"

namespace fs = std::filesystem;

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

// The folder below which the scan reads the system's tables: "/" unless the environment
// variable USBSOURCE_SYSROOT names another one (fixture trees in tests and demos). Read afresh
// on every scan, so each sees the current setting.
std::filesystem::path SystemRoot() {
    // secure_getenv: a set-user-ID host must not let its caller redirect what we read.
    const char* root = secure_getenv("USBSOURCE_SYSROOT");
    if (root == nullptr || *root == '\0')
        return "/";
    return root;
}

class LinuxVolumeServices final : public VolumeServices {
  public:
    int OperatingSystemMajorVersion() override {
        struct utsname names {};
        if (uname(&names) != 0)
            return 0;
        return KernelMajorVersion(names.release);
    }

    std::unique_ptr<VolumeScan> BeginScan() override {
        const std::filesystem::path root = SystemRoot();
        std::optional<MountTable> table = MountTable::Load(root / "proc/self/mountinfo");
        if (!table)
            return nullptr;
        return std::make_unique<LinuxVolumeScan>(root, std::move(*table));
    }
};

}  // namespace

template <>
VolumeServices& Service<VolumeServices>::System() {
    static LinuxVolumeServices services;
    return services;
}

VolumeNames::VolumeNames(fs::path root) : root_(std::move(root)) {}

bool VolumeNames::LabelOf(const std::string& deviceName, std::string& label) {
    if (!linksRead_)
        ReadLabelLinks();
    const auto found = labelByDevice_.find(deviceName);
    if (found != labelByDevice_.end()) {
        label = found->second;
        return true;
    }
    return ProbeSuperblockTag(root_ / "dev" / deviceName, "LABEL", label);
}

void VolumeNames::ReadLabelLinks() {
    linksRead_ = true;
    const fs::path folder = root_ / "dev/disk/by-label";
    const fs::path devFolder = (root_ / "dev").lexically_normal();
    std::error_code error;
    std::vector<fs::path> links;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        links.push_back(it->path());
    // Directory order is arbitrary; sorting makes the choice among duplicate labels stable.
    std::sort(links.begin(), links.end());

    for (const fs::path& link : links) {
        const fs::path target = fs::read_symlink(link, error);
        if (error || target.empty())
            continue;
        // Targets are taken lexically, below the root: no link leads out of it.
        const fs::path resolved =
            target.is_absolute() ? root_ / target.relative_path() : folder / target;
        const fs::path device = resolved.lexically_normal();
        if (device.parent_path() != devFolder)
            continue;
        labelByDevice_.emplace(device.filename().string(),
                               DecodeUdevLabel(link.filename().string()));
    }
}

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
