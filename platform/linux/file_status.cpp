// platform/linux/: the only place that calls the operating system.
#include <sys/stat.h>

#include "platform/linux/linux_file_system.h"

template <>
FileSystem& Service<FileSystem>::System() {
    static LinuxFileSystem fileSystem;
    return fileSystem;
}

bool LinuxFileSystem::FileSize(const std::string& path, uint64_t& size) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return false;
    size = static_cast<uint64_t>(status.st_size);
    return true;
}

PathState LinuxFileSystem::Examine(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return {false, false};
    return {true, S_ISDIR(status.st_mode)};
}
