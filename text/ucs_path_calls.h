// The exported file-system calls that take UTF-16 paths. A null path acts as an empty one.
// Each reports only what the system call reports, with errno left as the call set it.
#pragma once

#include "text/export.h"

// False when the access test succeeds, true when it fails.
FX_EXPORT bool ptucsaccess(const unsigned short* path, int mode);
// The new file descriptor, or -1.
FX_EXPORT int ptucsopen(const unsigned short* path, int flags, int mode);
// 0 on success, -1 on failure.
FX_EXPORT int ptucsunlink(unsigned short* path);
