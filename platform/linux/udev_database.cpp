#include "platform/linux/udev_database.h"

#include <sys/sysmacros.h>

#include "platform/linux/outside_text.h"

std::optional<UdevFileSystem> ReadUdevFileSystem(const std::filesystem::path& root, dev_t device) {
    const std::string name =
        "b" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
    // Entries are a few kilobytes; the bound only keeps a fixture tree from feeding us more.
    constexpr size_t kLimit = 64 * 1024;
    const std::optional<std::string> entry = ReadBoundedFile(root / "run/udev/data" / name, kLimit);
    if (!entry)
        return std::nullopt;
    return UdevFileSystem{std::string(UdevProperty(*entry, "ID_FS_TYPE")),
                          DecodeUdevLabel(UdevProperty(*entry, "ID_FS_LABEL_ENC"))};
}
