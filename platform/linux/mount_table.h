// The kernel's mount table in its mountinfo format, read once per scan.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct MountEntry {
    std::string mountPoint;  // absolute, escapes decoded
    std::string source;      // as the table gives it, e.g. /dev/sdb1
    std::string fsType;      // as the table gives it, e.g. vfat or fuseblk
    dev_t device = 0;        // the numbers of the third field, e.g. 8:17
};

// The mount table in the kernel's mountinfo format, read once. Where one mount point was
// mounted more than once, only the last (top) mount is visible and counts.
class MountTable {
  public:
    // Nothing when the file cannot be read, is not a regular file or holds more than a real
    // table ever would; malformed lines are passed over.
    static std::optional<MountTable> Load(const std::filesystem::path& mountinfo);
    // The same from the file's content (any bytes; exposed for fuzzing).
    static std::optional<MountTable> Parse(std::string_view content);

    // The mount point of every visible mount, in table order, each once.
    const std::vector<std::string>& VisibleMountPoints() const { return visible_; }
    // The top mount at exactly `mountPoint`; null when nothing is mounted there.
    const MountEntry* TopEntry(const std::string& mountPoint) const;

  private:
    explicit MountTable(std::vector<MountEntry> entries);

    std::vector<MountEntry> entries_;
    std::unordered_map<std::string, size_t> topIndex_;
    std::vector<std::string> visible_;
};
