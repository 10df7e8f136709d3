// platform/linux/: the only place that calls the operating system.
#include "platform/linux/fat_attributes.h"

#include <linux/msdos_fs.h>
#include <sys/ioctl.h>

#include "platform/linux/test_seams.h"

std::optional<uint32_t> FatAttributes(int fd) {
    if (FatSeam().read != nullptr)
        return FatSeam().read(fd);
    uint32_t attributes = 0;
    // Other file systems answer ENOTTY or the like: no FAT attributes to honour there.
    if (ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes) != 0)
        return std::nullopt;
    return attributes;
}

bool IsHiddenByFatAttributes(int fd) {
    const std::optional<uint32_t> attributes = FatAttributes(fd);
    return attributes && (*attributes & ATTR_HIDDEN) != 0;
}
