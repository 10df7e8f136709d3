// platform/linux/: the only place that calls the operating system.
#pragma once

#include <cstdint>
#include <optional>

// FAT's own attribute bits (ATTR_HIDDEN and the like) of the file or folder open at `fd`, as
// the vfat driver shows them; nothing where the driver offers no such call.
std::optional<uint32_t> FatAttributes(int fd);

// Whether the folder open at `fd` is hidden by its FAT attributes.
bool IsHiddenByFatAttributes(int fd);
