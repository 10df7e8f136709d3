// What udev's database records of a block device.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

// What udev's database records of the file system on a block device. Every user may read it,
// while the device itself is open only to root and the disk group.
struct UdevFileSystem {
    std::string type;   // ID_FS_TYPE, e.g. exfat; empty when not recorded
    std::string label;  // ID_FS_LABEL_ENC with its escapes decoded; empty when not recorded
};

// The entry run/udev/data/b<major>:<minor> below `root` for the block device `device`;
// nothing when there is none or it cannot be read.
std::optional<UdevFileSystem> ReadUdevFileSystem(const std::filesystem::path& root, dev_t device);
