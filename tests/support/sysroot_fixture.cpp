/*
 * Builds a small copy of the system folders that describe disks and mounts, below one root. The
 * constructor lays down an empty mount table and the folders for links; later calls add files,
 * links or table lines to that tree. Disks, mounts, labels and udev entries are not checked
 * against each other, so a test has to keep their names and numbers in step.
 */
#include "tests/support/sysroot_fixture.h"

#include <cstdio>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Replaces the file's contents unless `mode` holds app, which appends.
void WriteText(const fs::path& file, const std::string& text, std::ios::openmode mode = {}) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::out | mode) << text;
}

// The kernel's mangling of mountinfo fields.
std::string EscapeField(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
            // Room for a backslash, three digits and the final zero: a space gives \040.
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(c));
            escaped += octal;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

}  // namespace

SysrootFixture::SysrootFixture(fs::path root) : root_(std::move(root)) {
    WriteText(MountInfoPath(), "");
    fs::create_directories(root_ / "sys/class/block");
    fs::create_directories(root_ / "dev/disk/by-label");
}

fs::path SysrootFixture::MountInfoPath() const {
    return root_ / "proc/self/mountinfo";
}

void SysrootFixture::AddDisk(const std::string& disk, DiskKind kind,
                             const std::vector<std::string>& partitions) {
    // As in sysfs: the device folders live under sys/devices, sys/class/block links to them.
    const fs::path diskFolder = root_ / "sys/devices/fixture/block" / disk;
    WriteText(diskFolder / "removable", kind == DiskKind::Removable ? "1\n" : "0\n");
    if (kind == DiskKind::SdSlot)
        WriteText(diskFolder / "device/type", "SD\n");
    // A link target is resolved from the link's own folder: ../../ leads from sys/class/block to
    // sys, so the link stays inside the fixture root.
    fs::create_symlink("../../devices/fixture/block/" + disk, root_ / "sys/class/block" / disk);
    for (const std::string& partition : partitions) {
        WriteText(diskFolder / partition / "partition", "1\n");
        fs::create_symlink("../../devices/fixture/block/" + disk + "/" + partition,
                           root_ / "sys/class/block" / partition);
    }
}

void SysrootFixture::AddMount(const std::string& source, const std::string& fsType,
                              const std::string& mountPoint, int mountId) {
    // The id serves as the minor number too: the first automatic one, 20, gives 8:20. An id passed
    // in does not move the counter, so 20 or above can repeat an automatic one.
    const int id = mountId != 0 ? mountId : nextMountId_++;
    AddRawMountLine(std::to_string(id) + " 1 8:" + std::to_string(id) + " / " +
                    EscapeField(mountPoint) + " rw,relatime shared:1 - " + fsType + " " +
                    EscapeField(source) + " rw");
}

void SysrootFixture::AddRawMountLine(const std::string& line) {
    WriteText(MountInfoPath(), line + "\n", std::ios::app);
}

void SysrootFixture::AddLabelLink(const std::string& linkName, const std::string& device) {
    // From dev/disk/by-label, ../../ leads to dev, so `sdb1` points to dev/sdb1 whether or not
    // that exists.
    fs::create_symlink("../../" + device, root_ / "dev/disk/by-label" / linkName);
}

void SysrootFixture::AddUdevEntry(const std::string& deviceNumber, const std::string& lines) {
    WriteText(root_ / "run/udev/data" / ("b" + deviceNumber), lines);
}

std::string SysrootFixture::MakeMountFolder(const std::string& relative) const {
    const fs::path folder = root_ / "media" / relative;
    fs::create_directories(folder);
    return folder.string();
}
