// platform/linux/: the only place that calls the operating system.
#pragma once

#include <string>

#include "platform/file_system.h"

// Copies the folder `source` with everything below it to `destination`, which must not exist.
// The tree is built under a hidden temporary name beside the destination, each file as
// CopyRegularFile copies it, and renamed into place without replacing anything only when all
// of it arrived: a tree that gained or lost entries while it was copied fails the copy. Links
// inside the tree are copied as links; any other kind of entry fails the copy. Folders get mode
// 0777 less the umask and keep their access and modification times.
bool CopyFolderTree(const std::string& source, const std::string& destination, CopyCheck check);
