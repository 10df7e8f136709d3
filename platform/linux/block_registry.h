// platform/linux/: the only place that calls the operating system.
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
