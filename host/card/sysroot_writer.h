// Writes a system root in which folders appear as mounted removable volumes: the mount table,
// the block devices and the label links that the library reads below USBSOURCE_SYSROOT.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct FixtureVolume {
    std::string mountPoint;  // absolute; the folder that stands for the volume
    std::string disk;        // whole disk, e.g. sdz
    std::string partition;   // e.g. sdz1
    std::string label;       // empty: no label link
    std::string fsType = "vfat";
    bool removable = true;
    std::string serial = {};  // the file system's serial; empty: no by-uuid link
};

// Throws std::filesystem::filesystem_error when the root cannot be written.
void WriteSystemRoot(const std::filesystem::path& root, const std::vector<FixtureVolume>& volumes);

// A mountinfo field: space, tab, newline and backslash as octal escapes.
std::string EscapeMountField(std::string_view text);
// A by-label link name: bytes outside udev's safe set as \xNN.
std::string EscapeLabel(std::string_view label);
