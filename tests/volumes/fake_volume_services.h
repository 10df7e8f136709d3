// In-process volume services driven by data, with counters of what the scan asked.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/volume_services.h"

struct FakeVolume {
    std::string mountPoint;
    std::string typeName = "msdos";
    std::string mountFrom = "/dev/sdb1";
    std::optional<std::string> name = "CARD";  // nothing: the name cannot be read
    bool statFails = false;  // the mount point cannot be examined (a gone or hung driver)
};

struct FakeCalls {
    int scans = 0;
    std::vector<std::string> examined;  // mount points given to StatFs, in call order
    std::vector<std::string> lookups;   // device names, in call order
    std::vector<std::string> names;     // device names given to VolumeName, in call order
};

class FakeVolumeServices final : public VolumeServices {
  public:
    int osVersion = 13;
    bool scanFails = false;
    std::vector<FakeVolume> volumes;
    // Whether the registry calls each device removable; absent names are not found.
    std::map<std::string, bool> devices{{"sdb1", true}};
    FakeCalls calls;

    int OperatingSystemMajorVersion() override { return osVersion; }
    std::unique_ptr<VolumeScan> BeginScan() override;
};
