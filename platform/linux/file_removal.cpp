// platform/linux/: the only place that calls the operating system.
#include "platform/linux/linux_file_system.h"

// Removal arrives with the acquire work; until then nothing is removed.
bool LinuxFileSystem::IsDeletable(const std::string& /*path*/) {
    return false;
}
bool LinuxFileSystem::RemoveItem(const std::string& /*path*/) {
    return false;
}
