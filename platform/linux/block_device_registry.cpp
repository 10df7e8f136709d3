// platform/linux/: the only place that calls the operating system.
#include "platform/linux/block_device_registry.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "platform/linux/outside_text.h"

namespace {

namespace fs = std::filesystem;

std::optional<std::string> ReadSysfsValue(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    // sysfs values are a line long; a bound keeps a fixture tree from feeding us megabytes.
    constexpr size_t kLimit = 4096;
    std::string content(kLimit, '\0');
    in.read(content.data(), kLimit);
    content.resize(static_cast<size_t>(in.gcount()));
    return std::string(TrimSysfsValue(content));
}

// A partition's folder holds a `partition` file; its disk is the folder above it.
std::optional<fs::path> WholeDisk(const fs::path& device) {
    std::error_code error;
    if (!fs::exists(device / "partition", error))
        return device;
    const fs::path resolved = fs::canonical(device, error);
    if (error)
        return std::nullopt;
    return resolved.parent_path();
}

}  // namespace

BlockDeviceRegistry::BlockDeviceRegistry(std::filesystem::path root)
    : classBlock_(std::move(root) / "sys/class/block") {}

bool BlockDeviceRegistry::LookUp(const std::string& name, DeviceProperties& properties) const {
    if (!IsPlainDeviceName(name))
        return false;
    const fs::path device = classBlock_ / name;
    std::error_code error;
    if (!fs::exists(device, error))
        return false;
    const std::optional<fs::path> disk = WholeDisk(device);
    if (!disk)
        return false;

    const std::optional<std::string> removable = ReadSysfsValue(*disk / "removable");
    // Built-in SD card readers report 0 in `removable`, yet their cards come and go.
    const bool sdSlot = ReadSysfsValue(*disk / "device/type") == "SD";
    if (removable || sdSlot)
        properties.removable = sdSlot || removable == "1";
    else
        properties.removable.reset();
    return true;
}
