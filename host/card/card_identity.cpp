#include "host/card/card_identity.h"

#include <libmount.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The device a mount comes from, as the mount table names it ("/dev/sdb1"); empty when not
// found.
std::string MountSource(const fs::path& mountTable, const std::string& mountPath) {
    libmnt_table* table = mnt_new_table_from_file(mountTable.c_str());
    if (table == nullptr)
        return {};
    std::string source;
    libmnt_iter* iter = mnt_new_iter(MNT_ITER_BACKWARD);  // the newest mount on a path wins
    libmnt_fs* entry = nullptr;
    while (iter != nullptr && mnt_table_next_fs(table, iter, &entry) == 0) {
        const char* target = mnt_fs_get_target(entry);
        const char* device = mnt_fs_get_srcpath(entry);
        if (target != nullptr && device != nullptr && mountPath == target) {
            source = device;
            break;
        }
    }
    mnt_free_iter(iter);
    mnt_unref_table(table);
    return source;
}

}  // namespace

std::string VolumeSerial(const std::string& systemRoot, const std::string& mountPath) {
    const fs::path root = systemRoot.empty() ? fs::path("/") : fs::path(systemRoot);
    const std::string source = MountSource(root / "proc/self/mountinfo", mountPath);
    if (!source.starts_with("/dev/"))
        return {};
    std::error_code error;
    // A name such as /dev/mapper/card is a link to the node the by-uuid links name (dm-0).
    const fs::path resolved = fs::canonical(root / fs::path(source).relative_path(), error);
    const std::string device = (error ? fs::path(source) : resolved).filename().string();
    for (const auto& link : fs::directory_iterator(root / "dev/disk/by-uuid", error)) {
        std::error_code unreadable;
        const fs::path target = fs::read_symlink(link.path(), unreadable);
        if (!unreadable && target.filename() == device)
            return link.path().filename().string();
    }
    return {};
}

CardIdentity IdentifyCard(const VolumeInfo& volume) {
    return {volume.name, volume.mountPath, VolumeSerial(SystemRoot().string(), volume.mountPath)};
}
