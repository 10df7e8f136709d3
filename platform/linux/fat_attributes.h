// FAT's own attribute bits, as the Linux drivers of FAT and exFAT cards show them.
#pragma once

#include <cstdint>
#include <optional>

// FAT's attribute bits (ATTR_HIDDEN and the like) of the file or folder open at `fd`, as the
// vfat driver gives them; nothing where the driver offers no such call.
std::optional<uint32_t> FatAttributes(int fd);

// Whether the folder open at `fd` is hidden by its FAT attributes.
bool IsHiddenByFatAttributes(int fd);

// Whether the regular file open at `fd` (a descriptor of any kind, O_PATH too) was marked
// protected on the camera: FAT's read-only attribute, which the card's own world treats as
// locked against deletion. Read from the vfat driver where it answers; otherwise from a mode
// without any write bit, on the file systems whose drivers show the attribute that way.
bool IsProtectedOnCamera(int fd);
