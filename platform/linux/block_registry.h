// The block devices below the system root: sysfs as the device registry, and what libblkid
// reads from a device's superblock.
#pragma once

#include <filesystem>
#include <string>

#include "platform/volume_services.h"

// The block devices of sysfs (sys/class/block below the system root) as a device registry.
// A partition is removable when its whole disk is.
class BlockDeviceRegistry {
  public:
    explicit BlockDeviceRegistry(std::filesystem::path root);

    // Whether the block device `name` is removable; false when `name` is not one plain path
    // component or no such block device exists.
    bool LookUp(const std::string& name, bool& removable) const;

  private:
    std::filesystem::path root_;
    std::filesystem::path classBlock_;
};

// Reads into `value` a superblock tag ("TYPE", "LABEL") that libblkid finds on the block
// device or image file at `path`. False when it cannot be opened, is neither a block device
// nor a regular file, holds no recognisable file system or lacks the tag or its value is empty.
bool ProbeSuperblockTag(const std::string& path, const char* tag, std::string& value);
