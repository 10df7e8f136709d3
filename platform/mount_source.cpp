/*
 * Cuts the name after the first scheme mark, wherever it stands, and otherwise by fixed offsets
 * alone.
 */
#include "platform/mount_source.h"

namespace {

constexpr std::string_view kSchemeMark = "://";
constexpr size_t kDevicePrefixLength = 5;  // "/dev/", skipped without being examined
constexpr size_t kDeviceNameLimit = 19;

}  // namespace

std::string DeviceNameFromMountFrom(std::string_view mountFrom) {
    const size_t mark = mountFrom.find(kSchemeMark);
    if (mark != std::string_view::npos) {
        const std::string_view rest = mountFrom.substr(mark + kSchemeMark.size());
        return std::string(rest.substr(0, rest.find('/')));
    }
    // Without this check, substr would throw std::out_of_range on a text shorter than the prefix.
    if (mountFrom.size() <= kDevicePrefixLength)
        return std::string();
    // Later slashes stay in the name: "/dev/mapper/x" gives "mapper/x".
    return std::string(mountFrom.substr(kDevicePrefixLength, kDeviceNameLimit));
}
