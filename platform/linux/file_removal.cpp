// platform/linux/: the only place that calls the operating system.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>

#include "platform/linux/item_removal.h"
#include "platform/linux/linux_file_system.h"
#include "platform/linux/path_names.h"

bool RemoveItemAt(const std::string& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0)
        return false;
    if (!S_ISDIR(status.st_mode))
        return unlink(path.c_str()) == 0;
    std::error_code error;
    std::filesystem::remove_all(path, error);
    return !error;
}

// Removing an entry takes write access to the folder that holds it; a write-protected card
// is mounted read-only, which the access test alone would not show to root.
bool LinuxFileSystem::IsDeletable(const std::string& path) {
    const std::string folder = ParentFolder(path);
    struct statvfs volume {};
    return faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0 &&
           statvfs(folder.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY) == 0;
}

bool LinuxFileSystem::RemoveItem(const std::string& path) {
    return RemoveItemAt(path);
}
