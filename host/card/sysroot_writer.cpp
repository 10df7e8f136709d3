/*
 * Writes a small imitation of /proc, /sys and /dev below a given root, so that plain folders look
 * like mounted volumes. WriteSystemRoot goes through the volumes in order, collecting one mount
 * line for each and writing its disk, partition and links, and writes the mount table at the end.
 * The links have relative targets, which keeps them within the root wherever it lies.
 */
#include "host/card/sysroot_writer.h"

#include <fmt/format.h>

#include <cctype>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

void WriteText(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file) {
        throw fs::filesystem_error("cannot write", path, std::make_error_code(std::errc::io_error));
    }
}

// Creating a link fails where one exists, so an old one is removed first and a root can be written
// again.
void Link(const fs::path& target, const fs::path& link) {
    fs::create_directories(link.parent_path());
    fs::remove(link);
    fs::create_symlink(target, link);
}

// The id serves as minor number and, plus 100, as mount id: the first volume gets "101 1 8:1". The
// lone dash separates the mount's fields from those of the file system.
std::string MountLine(const FixtureVolume& volume, int id) {
    return fmt::format("{} 1 8:{} / {} rw,noatime - {} /dev/{} rw\n", id + 100, id,
                       EscapeMountField(volume.mountPoint), volume.fsType, volume.partition);
}

void WriteBlockDevice(const fs::path& root, const FixtureVolume& volume,
                      std::set<std::string>& disksWritten) {
    const fs::path disk = root / "sys/block" / volume.disk;
    // Volumes may share a disk. Its own entries are written once, so the first volume's
    // `removable` holds for the disk.
    if (disksWritten.insert(volume.disk).second) {
        WriteText(disk / "removable", volume.removable ? "1\n" : "0\n");
        Link(fs::path("../../block") / volume.disk, root / "sys/class/block" / volume.disk);
    }
    WriteText(disk / volume.partition / "partition", "1\n");
    Link(fs::path("../../block") / volume.disk / volume.partition,
         root / "sys/class/block" / volume.partition);
    if (!volume.label.empty()) {
        Link(fs::path("../..") / volume.partition,
             root / "dev/disk/by-label" / EscapeLabel(volume.label));
    }
    if (!volume.serial.empty())
        Link(fs::path("../..") / volume.partition, root / "dev/disk/by-uuid" / volume.serial);
}

}  // namespace

std::string EscapeMountField(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
            // Three octal digits, zero-padded: a space becomes \040. The backslash is escaped too,
            // or a name containing one would read as an escape.
            out += fmt::format("\\{:03o}", static_cast<unsigned char>(c));
        } else {
            out += c;
        }
    }
    return out;
}

std::string EscapeLabel(std::string_view label) {
    static constexpr std::string_view kSafe = "#+-.:=@_";
    std::string out;
    for (char c : label) {
        // isalnum is defined for unsigned char values, and a plain char may be negative.
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || kSafe.find(c) != std::string_view::npos) {
            out += c;
        } else {
            out += fmt::format("\\x{:02x}", byte);
        }
    }
    return out;
}

void WriteSystemRoot(const fs::path& root, const std::vector<FixtureVolume>& volumes) {
    std::string mountTable;
    std::set<std::string> disksWritten;
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        // Ids start at 1 and follow the order of the volumes, so no two lines share one.
        mountTable += MountLine(volumes[i], static_cast<int>(i) + 1);
        WriteBlockDevice(root, volumes[i], disksWritten);
    }
    WriteText(root / "proc/self/mountinfo", mountTable);
}
