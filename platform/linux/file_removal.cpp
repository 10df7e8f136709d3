// platform/linux/: the only place that calls the operating system.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/linux/checked_removal.h"
#include "platform/linux/file_system.h"
#include "platform/linux/item_removal.h"
#include "platform/linux/resolve_beneath.h"

// Deletes items by two routes. RemoveItemAt works on a bare path without comparing identities, and
// its lstat sends a link to a folder down the unlink branch, so the target stays.
// LinuxFileSystem::RemoveItem looks up a name in an opened folder and goes on to delete only when
// the entry found there matches the listed one.
bool RemoveItemAt(const std::string& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0)
        return false;
    if (!S_ISDIR(status.st_mode))
        return unlink(path.c_str()) == 0;
    std::error_code error;
    // A failure part-way gives false, with some of the tree possibly gone already.
    std::filesystem::remove_all(path, error);
    return !error;
}

Removal LinuxFileSystem::RemoveItem(const ItemPlace& item, const FileIdentity& listed) {
    const UniqueFd folder = OpenPlaceFolder(item);
    const std::string name(item.name);
    struct stat status {};
    if (!folder.valid() || !IsPlainName(name) ||
        fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return Removal::Refused;  // gone, or out of reach: nothing to remove
    const FileIdentity now = IdentityOf(status);
    if (!now.Holds(listed))
        return Removal::Changed;
    if (!IsDeletableFolder(folder.get()))
        return Removal::Refused;
    switch (now.kind) {
        case FileKind::Regular:
        case FileKind::Link:
            // Flag 0 makes unlinkat fail on a directory, so a folder that took the name since the
            // check stays.
            return unlinkat(folder.get(), name.c_str(), 0) == 0 ? Removal::Removed
                                                                : Removal::Refused;
        case FileKind::Folder:
            return RemoveFolderTree(folder.get(), name) ? Removal::Removed : Removal::Refused;
        case FileKind::Other:
            break;
    }
    return Removal::Refused;
}
