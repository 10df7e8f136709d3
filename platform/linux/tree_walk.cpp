// platform/linux/: the only place that calls the operating system.
#include "platform/linux/linux_file_system.h"

// The tree walk arrives with the media-listing work.
void LinuxFileSystem::WalkTree(const std::string& /*root*/, TreeVisitor& /*visitor*/) {}
