// platform/linux/: the only place that calls the operating system.
#include "platform/linux/device_cache.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "platform/linux/test_seams.h"
#include "platform/linux/unique_fd.h"

namespace {

// The kernel's name of block device `device` ("sdb1"), from its sysfs uevent file; empty when
// it has none.
std::string DeviceName(dev_t device) {
    const std::string path = "/sys/dev/block/" + std::to_string(major(device)) + ":" +
                             std::to_string(minor(device)) + "/uevent";
    const UniqueFd file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    char text[4096];
    const ssize_t got = file.valid() ? read(file.get(), text, sizeof text) : -1;
    if (got <= 0)
        return {};
    const std::string_view uevent(text, static_cast<size_t>(got));
    constexpr std::string_view kKey = "DEVNAME=";
    const size_t start = uevent.starts_with(kKey) ? 0 : uevent.find("\n" + std::string(kKey));
    if (start == std::string_view::npos)
        return {};
    const size_t value = uevent.find(kKey, start) + kKey.size();
    const std::string_view name = uevent.substr(value, uevent.find('\n', value) - value);
    // A name, or a path below /dev ("mapper/x"), never one that climbs out of it.
    if (name.empty() || name.find("..") != std::string_view::npos)
        return {};
    return std::string(name);
}

// The block device that backs the FUSE file `fd`, opened for reading; invalid for any other.
UniqueFd OpenBackingDevice(int fd) {
    struct statfs volume {};
    struct stat file {};
    // fuseblk binds its super block to the device, so files carry the device's number; a
    // FUSE mount without a device has an anonymous one (major 0).
    if (fstatfs(fd, &volume) != 0 || volume.f_type != FUSE_SUPER_MAGIC || fstat(fd, &file) != 0 ||
        major(file.st_dev) == 0)
        return UniqueFd();
    const std::string name = DeviceName(file.st_dev);
    if (name.empty())
        return UniqueFd();
    UniqueFd device(open(("/dev/" + name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat node {};
    if (!device.valid() || fstat(device.get(), &node) != 0 || !S_ISBLK(node.st_mode) ||
        node.st_rdev != file.st_dev)
        return UniqueFd();
    return device;
}

}  // namespace

void DropBackingDeviceCache(int fd) {
    const UniqueFd device = OpenBackingDevice(fd);
    if (!device.valid())
        return;
    if (!CopySeam().refuseDeviceFlush && ioctl(device.get(), BLKFLSBUF, 0) == 0)
        return;
    // Drops clean pages only: the driver's fsync has already written the copy back.
    posix_fadvise(device.get(), 0, 0, POSIX_FADV_DONTNEED);
}
