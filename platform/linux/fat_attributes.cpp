#include "platform/linux/fat_attributes.h"

#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include "platform/linux/test_seams.h"

namespace {

// File systems whose modes stand for FAT's attributes: the kernel's vfat (when it gives no
// attributes, as to an O_PATH descriptor) and exfat drivers turn the read-only attribute into
// a mode without write bits. FUSE serves the user-space exFAT, FAT and NTFS drivers of cards;
// statfs cannot tell them from other FUSE file systems, and there a file shown without any
// write bit is kept too: a removal refused loses nothing. On POSIX file systems a file's own
// mode never governs its removal, and is not read.
bool ModeShowsFatAttributes(int fd) {
    struct statfs volume {};
    if (fstatfs(fd, &volume) != 0)
        return false;
    switch (static_cast<unsigned long>(volume.f_type)) {
        case MSDOS_SUPER_MAGIC:
        case EXFAT_SUPER_MAGIC:
        case FUSE_SUPER_MAGIC:
            return true;
        default:
            return false;
    }
}

}  // namespace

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

bool IsProtectedOnCamera(int fd) {
    struct stat status {};
    // The attribute locks files; on a folder it locks nothing (vfat ignores it there too).
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    if (const std::optional<uint32_t> attributes = FatAttributes(fd))
        return (*attributes & ATTR_RO) != 0;
    return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 && ModeShowsFatAttributes(fd);
}
