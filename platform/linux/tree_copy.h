// platform/linux/: the only place that calls the operating system.
#pragma once

#include <string>

#include "platform/file_system.h"
#include "platform/linux/checked_removal.h"

// Copies the folder open as `source` (`label` names it for the test seam) with everything
// below it to `destination`, which must not exist. The source is read only relative to open
// folders, never through a link. The tree is built under a hidden temporary name beside the
// destination, each file as CopyRegularFile copies it, and renamed into place without
// replacing anything only when all of it arrived: a tree that gained or lost entries while it
// was copied fails the copy. Links inside the tree are copied as links; any other kind of entry
// fails the copy. Folders get mode 0777 less the umask and keep their access and modification
// times. `copied` receives every entry copied, as it stood when its copy began.
bool CopyFolderTree(int source, const std::string& label, const std::string& destination,
                    CopyCheck check, CopiedEntry& copied);
