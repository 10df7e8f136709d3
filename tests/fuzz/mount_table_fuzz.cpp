// Mount tables, mount-from texts, udev label names and entries from the fuzzer: whatever bytes
// arrive, the parser and the small decoders of outside text answer without a fault, and what they
// answer holds together.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "platform/linux/mount_table.h"
#include "platform/linux/outside_text.h"
#include "platform/mount_source.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

void CheckMountTable(std::string_view content) {
    const auto table = MountTable::Parse(content);
    if (!table)
        return;
    std::set<std::string> seen;
    for (const auto& mountPoint : table->VisibleMountPoints()) {
        FUZZ_CHECK(seen.insert(mountPoint).second);  // each visible mount point once
        const MountEntry* top = table->TopEntry(mountPoint);
        FUZZ_CHECK(top != nullptr && top->mountPoint == mountPoint);
    }
}

void CheckLabel(std::string_view linkName) {
    const std::string label = DecodeUdevLabel(linkName);
    FUZZ_CHECK(label.size() <= linkName.size());
    if (linkName.find('\\') == std::string_view::npos)
        FUZZ_CHECK(label == linkName);
}

// A udev database entry: what it answers is a piece of one of its lines.
void CheckUdevEntry(std::string_view entry) {
    const std::string_view type = UdevProperty(entry, "ID_FS_TYPE");
    FUZZ_CHECK(type.find('\n') == std::string_view::npos);
    if (!type.empty())
        FUZZ_CHECK(entry.find("E:ID_FS_TYPE=" + std::string(type)) != std::string_view::npos);
}

void CheckDeviceName(std::string_view source) {
    const std::string name = DeviceNodeName(source);
    if (name.empty())
        return;
    FUZZ_CHECK(IsPlainDeviceName(name));
    FUZZ_CHECK(source == "/dev/" + name);
    FUZZ_CHECK(name != "." && name != ".." && name.find('/') == std::string::npos);
}

// The registry name the core derives from a mount-from text: a piece of that text, bounded.
void CheckMountFromName(std::string_view mountFrom) {
    const std::string name = DeviceNameFromMountFrom(mountFrom);
    FUZZ_CHECK(mountFrom.find(name) != std::string_view::npos);
    if (mountFrom.find("://") == std::string_view::npos)
        FUZZ_CHECK(name.size() <= 19);
}

void CheckSysfsValue(std::string_view content) {
    const std::string_view value = TrimSysfsValue(content);
    FUZZ_CHECK(content.find(value) != std::string_view::npos);
    FUZZ_CHECK(TrimSysfsValue(value) == value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckMountTable(text);
    CheckLabel(text);
    CheckUdevEntry(text);
    CheckDeviceName(text);
    CheckMountFromName(text);
    CheckSysfsValue(text);
    FUZZ_CHECK(KernelMajorVersion(text) >= 0);
    return 0;
}
