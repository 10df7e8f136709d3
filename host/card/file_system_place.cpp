/*
 * Turns an open descriptor into a device and a path counted from that file system's own root.
 * PlaceOf gets the device and mount id from statx and the visible path from /proc, finds the mount
 * by its id, and swaps the mount point at the front of the path for the mount's root. Places made
 * this way can be compared by Contains as plain text.
 */
#include "host/card/file_system_place.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <libmount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <memory>

namespace {

struct MountPlace {
    std::string root;    // the mount's root within its file system
    std::string target;  // where it is mounted
};

// The mount `id` of this process, read afresh: mounts come and go during a run.
std::optional<MountPlace> FindMount(uint64_t id) {
    // The table owns the strings of its entries, so they are copied into the result before it is
    // released.
    const std::unique_ptr<libmnt_table, void (*)(libmnt_table*)> table(mnt_new_table(),
                                                                       mnt_unref_table);
    if (!table || mnt_table_parse_file(table.get(), "/proc/self/mountinfo") != 0)
        return std::nullopt;
    libmnt_fs* fs = nullptr;
    libmnt_iter* iterator = mnt_new_iter(MNT_ITER_FORWARD);
    for (libmnt_fs* each = nullptr;
         iterator != nullptr && mnt_table_next_fs(table.get(), iterator, &each) == 0;) {
        if (mnt_fs_get_id(each) == static_cast<int>(id)) {
            fs = each;
            break;
        }
    }
    mnt_free_iter(iterator);
    if (fs == nullptr || mnt_fs_get_root(fs) == nullptr || mnt_fs_get_target(fs) == nullptr)
        return std::nullopt;
    return MountPlace{mnt_fs_get_root(fs), mnt_fs_get_target(fs)};
}

// The root "/" already ends in a slash: "/" and "a" give "/a", while "/photos" and "a" give
// "/photos/a".
std::string Joined(const std::string& root, const std::string& below) {
    if (below.empty())
        return root;
    return root == "/" ? "/" + below : root + "/" + below;
}

}  // namespace

bool FileSystemPlace::Contains(const FileSystemPlace& other) const {
    if (other.device != device)
        return false;
    // The root needs its own case, as adding a slash to it would give "//".
    if (path == "/" || other.path == path)
        return true;
    // The added slash keeps "/ab" from counting as inside "/a".
    return other.path.starts_with(path + "/");
}

std::optional<FileSystemPlace> PlaceOf(int fd) {
    struct statx status {};
    // The mask tells whether the kernel filled in the mount id; without it the field means
    // nothing.
    if (statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_MNT_ID, &status) != 0 ||
        (status.stx_mask & STATX_MNT_ID) == 0)
        return std::nullopt;
    std::error_code error;
    const std::string resolved =
        std::filesystem::read_symlink(fmt::format("/proc/self/fd/{}", fd), error).string();
    const auto mount = FindMount(status.stx_mnt_id);
    if (error || !resolved.starts_with('/') || !mount)
        return std::nullopt;
    const std::string& target = mount->target;
    std::string below;
    // With /photos mounted at /mnt/x, the file /mnt/x/a.jpg leaves "a.jpg" and becomes
    // /photos/a.jpg. The mount point itself leaves nothing and becomes /photos.
    if (resolved != target) {
        const std::string prefix = target == "/" ? "/" : target + "/";
        if (!resolved.starts_with(prefix))
            return std::nullopt;
        below = resolved.substr(prefix.size());
    }
    return FileSystemPlace{makedev(status.stx_dev_major, status.stx_dev_minor),
                           Joined(mount->root, below)};
}
