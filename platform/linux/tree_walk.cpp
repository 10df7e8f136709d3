// platform/linux/: the only place that calls the operating system.
#include "platform/linux/folder_tree_walk.h"
#include "platform/linux/linux_file_system.h"

void LinuxFileSystem::WalkTree(const ItemPlace& start, TreeVisitor& visitor) {
    FolderTreeWalk(visitor).Run(start);
}
