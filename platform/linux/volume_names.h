// platform/linux/: the only place that calls the operating system.
#pragma once

#include <filesystem>
#include <map>
#include <string>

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
