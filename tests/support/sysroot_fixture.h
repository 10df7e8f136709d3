// A fixture system root for the volume services: a mount table in mountinfo format, sysfs
// block devices, udev label links and udev database entries, written below a folder the test owns.
// Point USBSOURCE_SYSROOT at root() (see ScopedEnv) to have the plug-in read it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

enum class DiskKind {
    Removable,  // `removable` holds 1 (USB sticks, card readers)
    Fixed,      // `removable` holds 0 (the system's own disks)
    SdSlot,     // `removable` holds 0 and device/type holds SD (built-in card slots)
};

class SysrootFixture {
  public:
    explicit SysrootFixture(std::filesystem::path root);

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path MountInfoPath() const;

    // A whole disk `disk` in sysfs with the given partitions (full names, such as "sdb1").
    void AddDisk(const std::string& disk, DiskKind kind,
                 const std::vector<std::string>& partitions = {});

    // Appends one mountinfo line; the mount point and source are escaped as the kernel does
    // (space, tab, newline, backslash as \ooo). `mountId` 0 takes the next free one.
    void AddMount(const std::string& source, const std::string& fsType,
                  const std::string& mountPoint, int mountId = 0);
    // Appends a line exactly as given (malformed lines, hand-made escapes).
    void AddRawMountLine(const std::string& line);

    // dev/disk/by-label/`linkName` -> ../../`device`; `linkName` is written as given, so pass
    // udev's \xNN escapes in it.
    void AddLabelLink(const std::string& linkName, const std::string& device);

    // run/udev/data/b`deviceNumber` (such as "8:17", the numbers AddMount writes for a mount
    // id of 17), holding `lines` as given.
    void AddUdevEntry(const std::string& deviceNumber, const std::string& lines);

    // Creates `relative` below root()/media and returns its absolute path, to mount there.
    std::string MakeMountFolder(const std::string& relative) const;

  private:
    std::filesystem::path root_;
    int nextMountId_ = 20;
};
