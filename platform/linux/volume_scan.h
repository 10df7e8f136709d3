// The volume scan service on Linux: the mount table, sysfs, udev's records and libblkid below
// the system root, which USBSOURCE_SYSROOT may move to a fixture tree.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "platform/linux/block_registry.h"
#include "platform/linux/mount_table.h"
#include "platform/volume_services.h"

// Volume labels below the system root: udev's dev/disk/by-label links first, then the label
// libblkid reads from dev/NAME. The link folder is read once, on the first question.
class VolumeNames {
  public:
    explicit VolumeNames(std::filesystem::path root);

    // The label of the device dev/`deviceName` (a plain name); false when it has none.
    bool LabelOf(const std::string& deviceName, std::string& label);

  private:
    void ReadLabelLinks();

    std::filesystem::path root_;
    bool linksRead_ = false;
    std::map<std::string, std::string> labelByDevice_;
};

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
