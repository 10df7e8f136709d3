// platform/linux/: the only place that calls the operating system.
#include <sys/utsname.h>

#include "platform/linux/outside_text.h"
#include "platform/linux/system_root.h"
#include "platform/linux/volume_scan.h"

namespace {

// Gives the rest of the program the running kernel's major version, with 0 for unknown, and a scan
// built on a freshly loaded mount table.
class LinuxVolumeServices final : public VolumeServices {
  public:
    int OperatingSystemMajorVersion() override {
        struct utsname names {};
        if (uname(&names) != 0)
            return 0;
        return KernelMajorVersion(names.release);
    }

    std::unique_ptr<VolumeScan> BeginScan() override {
        const std::filesystem::path root = SystemRoot();
        // The right-hand path must stay relative: with a leading slash, operator/ would drop
        // `root`.
        std::optional<MountTable> table = MountTable::Load(root / "proc/self/mountinfo");
        if (!table)
            return nullptr;
        return std::make_unique<LinuxVolumeScan>(root, std::move(*table));
    }
};

}  // namespace

template <>
VolumeServices& Service<VolumeServices>::System() {
    // Built on the first call and shared by all later ones.
    static LinuxVolumeServices services;
    return services;
}
