// platform/linux/: the only place that calls the operating system.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

// The whole content of the regular file at `path`, at most `limit` bytes; nothing when it
// cannot be opened, is not a regular file (a FIFO, a device) or holds more than `limit`. The
// open never blocks. The kernel's proc and sysfs files are regular files that report a size
// of 0 or a page, so they are read to their end rather than by their size.
std::optional<std::string> ReadBoundedFile(const std::filesystem::path& path, size_t limit);
