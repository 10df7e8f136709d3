// platform/linux/: the only place that calls the operating system.
#include "platform/linux/linux_file_system.h"

// The copy arrives with the acquire work; until then nothing is copied.
bool LinuxFileSystem::CopyItem(const std::string& /*source*/, const std::string& /*destination*/,
                               CopyCheck /*check*/) {
    return false;
}
