// platform/linux/: the only place that calls the operating system.
#pragma once

#include <filesystem>

#include "platform/linux/block_registry.h"
#include "platform/linux/mount_table.h"
#include "platform/linux/volume_names.h"
#include "platform/volume_services.h"

// One scan over a system root: the mount table as read at its start, sysfs as the device
// registry, and udev's database before the label sources for names.
class LinuxVolumeScan final : public VolumeScan {
  public:
    LinuxVolumeScan(const std::filesystem::path& root, MountTable table);

    const std::vector<std::string>& MountPoints() override;
    bool MountRecord(const std::string& path, VolumeStatus& status) override;
    bool StatFs(const std::string& path) override;
    bool LookUpDevice(const std::string& deviceName, bool& removable) override;
    bool VolumeName(const std::string& path, const std::string& deviceName,
                    std::string& name) override;

  private:
    std::string TypeName(const MountEntry& entry) const;

    std::filesystem::path root_;
    MountTable table_;
    BlockDeviceRegistry registry_;
    VolumeNames names_;
};
