// A system root for USBSOURCE_SYSROOT that presents real test volumes as removable cards: a
// mount table (this machine's live one, or lines written here), sysfs entries and device
// links. Installed in the environment for the lifetime of the object.
#pragma once

#include <filesystem>
#include <string>

class FixtureRoot {
  public:
    explicit FixtureRoot(std::filesystem::path root);
    ~FixtureRoot();
    FixtureRoot(const FixtureRoot&) = delete;
    FixtureRoot& operator=(const FixtureRoot&) = delete;

    // proc/self/mountinfo follows this process's real mount table, so mounts and unmounts
    // made by the test are seen at once.
    void UseLiveMountTable();
    // One mountinfo line for `mountPoint`, escaped as the kernel escapes it.
    void AddMount(const std::string& mountPoint, const std::string& type,
                  const std::string& source);
    // sys/class/block/NAME for a whole disk that reports itself removable.
    void AddRemovableDisk(const std::string& name);
    // dev/NAME, a link to the real device node, so that libblkid probes the real volume.
    void LinkDeviceNode(const std::string& name, const std::string& node);
    void AddLabelLink(const std::string& label, const std::string& name);

  private:
    std::filesystem::path root_;
    int nextMountId_ = 100;
};
