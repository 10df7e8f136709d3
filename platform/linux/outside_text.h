// Text that comes from outside the plug-in (mount table, udev link names and database entries,
// sysfs files, the kernel release): read with a bound, and decoded by small functions that take
// any bytes without failing, so a fuzz harness can call them directly.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// A udev by-label link name, or an encoded udev property value, with its \xNN escapes turned
// back into bytes. A backslash not followed by "x" and two hex digits stands as it is.
std::string DecodeUdevLabel(std::string_view linkName);

// The value of the property `key` in a udev database entry (its "E:KEY=value" line); empty
// when the entry has no such line.
std::string_view UdevProperty(std::string_view entry, std::string_view key);

// A name usable as one path component below a fixed folder: not empty, no '/', no NUL, and
// neither "." nor "..".
bool IsPlainDeviceName(std::string_view name);

// NAME of a mount source "/dev/NAME" when NAME is plain and the device name that the mount
// source gives (DeviceNameFromMountFrom); empty otherwise.
std::string DeviceNodeName(std::string_view mountSource);

// The content of a one-value sysfs file, without surrounding white space.
std::string_view TrimSysfsValue(std::string_view content);

// The leading decimal number of a kernel release such as "6.1.0-18-amd64"; 0 when there is
// none or it does not fit an int.
int KernelMajorVersion(std::string_view release);

// The whole content of the regular file at `path`, at most `limit` bytes; nothing when it
// cannot be opened, is not a regular file (a FIFO, a device) or holds more than `limit`. The
// open never blocks. The kernel's proc and sysfs files are regular files that report a size
// of 0 or a page, so they are read to their end rather than by their size.
std::optional<std::string> ReadBoundedFile(const std::filesystem::path& path, size_t limit);
