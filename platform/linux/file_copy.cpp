// platform/linux/: the only place that calls the operating system.
#include <sys/stat.h>

#include "platform/linux/folder_tree_copy.h"
#include "platform/linux/leftover_temporaries.h"
#include "platform/linux/linux_file_system.h"
#include "platform/linux/path_names.h"
#include "platform/linux/regular_file_copy.h"

bool LinuxFileSystem::CopyItem(const std::string& source, const std::string& destination,
                               CopyCheck check) {
    RemoveLeftoverTemporaries(ParentFolder(destination));
    struct stat status {};
    if (stat(source.c_str(), &status) != 0)
        return false;
    if (S_ISDIR(status.st_mode))
        return CopyFolderTree(source, destination, check);
    return CopyRegularFile(source, destination, check);
}
