// What the volume scan needs from the system: the operating system's major version, and per
// scan a snapshot of the mounted volumes that answers status, registry and name questions.
// Paths and texts are UTF-8.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/service.h"

// The two fields of a volume's file-system status that the scan reads.
struct VolumeStatus {
    std::string typeName;   // file-system type name, as the scan compares it
    std::string mountFrom;  // what the volume is mounted from, e.g. /dev/sdb1
};

// One scan's view of the mounted volumes, taken when the scan begins. Every answer comes from
// that moment's mount table, so a scan reads the table once however many volumes it examines.
class VolumeScan {
  public:
    virtual ~VolumeScan() = default;

    // The mount points of the mounted volumes, in the system's order.
    virtual const std::vector<std::string>& MountPoints() = 0;

    // The status of the volume mounted at `path` as the mount table records it; false when
    // nothing is mounted there. Nothing at the mount point is touched, so a hung driver
    // anywhere in the table costs nothing here.
    virtual bool MountRecord(const std::string& path, VolumeStatus& status) = 0;

    // Whether the volume at `path` answers when examined. This reaches the volume's driver and
    // blocks for as long as a hung one does, so it is asked only of otherwise accepted volumes.
    virtual bool StatFs(const std::string& path) = 0;

    // Whether the registry calls the disk named `deviceName` (a volume's own device, or a
    // whole disk) removable; false when the registry cannot be asked or has no such device.
    virtual bool LookUpDevice(const std::string& deviceName, bool& removable) = 0;

    // The display name of the volume mounted at `path` from the disk `deviceName` (the name
    // LookUpDevice found it by); false when it has none to give.
    virtual bool VolumeName(const std::string& path, const std::string& deviceName,
                            std::string& name) = 0;
};

class VolumeServices {
  public:
    // Major version of the running operating system; 0 when it cannot be told.
    virtual int OperatingSystemMajorVersion() = 0;

    // A snapshot of the mounted volumes; null when the list of mounted volumes cannot be read.
    virtual std::unique_ptr<VolumeScan> BeginScan() = 0;

  protected:
    ~VolumeServices() = default;
};

template <>
VolumeServices& Service<VolumeServices>::System();
