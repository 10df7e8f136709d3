// Paths opened below a volume root without following any link, and the identity of what was
// opened.
#pragma once

#include <sys/stat.h>

#include <string_view>

#include "platform/file_system.h"
#include "platform/linux/unique_fd.h"

// One path component as a folder's entry gives it: not empty, no "/", neither "." nor "..".
bool IsPlainName(std::string_view name);

// Opens `below` (plain names joined by "/"; "" for `rootFd` itself) relative to the folder
// `rootFd` without following any link and without leaving it: openat2 with RESOLVE_BENEATH and
// RESOLVE_NO_SYMLINKS where the kernel has it, else one O_NOFOLLOW openat per component. A link
// met anywhere, the last component included, fails the open. -1 on failure, errno set.
int OpenBeneath(int rootFd, std::string_view below, int flags);

// The volume root, opened as it stands: it is the mount point the scan found.
UniqueFd OpenRoot(std::string_view root);

// The folder of `place` (its name not used), opened for reading entries relative to it.
UniqueFd OpenPlaceFolder(const ItemPlace& place);

FileIdentity IdentityOf(const struct stat& status);
