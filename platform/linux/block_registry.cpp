#include "platform/linux/block_registry.h"

#include <blkid.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <system_error>

#include "platform/linux/outside_text.h"
#include "platform/linux/unique_fd.h"

namespace {

namespace fs = std::filesystem;

std::optional<std::string> ReadSysfsValue(const fs::path& file) {
    // sysfs values are a line long; a bound keeps a fixture tree from feeding us megabytes.
    constexpr size_t kLimit = 4096;
    const std::optional<std::string> content = ReadBoundedFile(file, kLimit);
    if (!content)
        return std::nullopt;
    return std::string(TrimSysfsValue(*content));
}

// True when `path` names something strictly below `root`, both taken lexically.
bool LiesBelow(const fs::path& path, const fs::path& root) {
    const fs::path relative = path.lexically_relative(root.lexically_normal());
    return !relative.empty() && *relative.begin() != "." && *relative.begin() != "..";
}

// Where the block entry's own folder is: sysfs makes sys/class/block/NAME a link into
// sys/devices. Only that one link is followed, lexically and never out of the root: device
// folders hold no further links, and a full realpath costs a readlink per component.
std::optional<fs::path> DeviceFolder(const fs::path& root, const fs::path& entry) {
    std::error_code error;
    const fs::path target = fs::read_symlink(entry, error);
    if (!error) {
        const fs::path joined =
            (target.is_absolute() ? root / target.relative_path() : entry.parent_path() / target)
                .lexically_normal();
        // A relative link with enough ".." would climb out of a fixture root.
        if (!LiesBelow(joined, root))
            return std::nullopt;
        return joined;
    }
    if (fs::exists(entry, error))
        return entry;  // a folder itself, as fixture trees may have it
    return std::nullopt;
}

}  // namespace

BlockDeviceRegistry::BlockDeviceRegistry(std::filesystem::path root)
    : root_(std::move(root)), classBlock_(root_ / "sys/class/block") {}

bool BlockDeviceRegistry::LookUp(const std::string& name, bool& removable) const {
    if (!IsPlainDeviceName(name))
        return false;
    const std::optional<fs::path> device = DeviceFolder(root_, classBlock_ / name);
    if (!device)
        return false;
    // A partition's folder holds a `partition` file and sits in its whole disk's folder.
    std::error_code error;
    const fs::path disk =
        fs::exists(*device / "partition", error) ? device->parent_path() : *device;

    // Built-in SD card readers report 0 in `removable`, yet their cards come and go.
    removable =
        ReadSysfsValue(disk / "removable") == "1" || ReadSysfsValue(disk / "device/type") == "SD";
    return true;
}

// The superblock, read with libblkid.

namespace {

struct ProbeDeleter {
    void operator()(blkid_struct_probe* probe) const { blkid_free_probe(probe); }
};

// Only disks and images are read; the open itself never waits (as it would on a FIFO).
UniqueFd OpenProbeable(const std::string& path) {
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (!fd.valid() || fstat(fd.get(), &status) != 0 ||
        !(S_ISBLK(status.st_mode) || S_ISREG(status.st_mode)))
        return UniqueFd();
    return fd;
}

}  // namespace

bool ProbeSuperblockTag(const std::string& path, const char* tag, std::string& value) {
    const UniqueFd fd = OpenProbeable(path);
    if (!fd.valid())
        return false;
    // The probe reads through our descriptor and leaves closing it to us.
    const std::unique_ptr<blkid_struct_probe, ProbeDeleter> probe(blkid_new_probe());
    if (probe == nullptr || blkid_probe_set_device(probe.get(), fd.get(), 0, 0) != 0)
        return false;
    blkid_probe_enable_superblocks(probe.get(), 1);
    blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_TYPE | BLKID_SUBLKS_LABEL);
    if (blkid_do_safeprobe(probe.get()) != 0)
        return false;
    const char* found = nullptr;
    if (blkid_probe_lookup_value(probe.get(), tag, &found, nullptr) != 0 || found == nullptr ||
        *found == '\0')
        return false;
    value = found;
    return true;
}
