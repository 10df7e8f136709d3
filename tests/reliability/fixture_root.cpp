#include "tests/reliability/fixture_root.h"

#include <stdlib.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

// Octal escapes for the characters that mountinfo fields cannot hold.
std::string EscapeMountField(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
            char code[5];
            snprintf(code, sizeof code, "\\%03o", static_cast<unsigned char>(c));
            escaped += code;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

}  // namespace

FixtureRoot::FixtureRoot(fs::path root) : root_(std::move(root)) {
    fs::create_directories(root_ / "proc/self");
    fs::create_directories(root_ / "sys/class/block");
    fs::create_directories(root_ / "dev/disk/by-label");
    setenv("USBSOURCE_SYSROOT", root_.c_str(), 1);
}

FixtureRoot::~FixtureRoot() {
    unsetenv("USBSOURCE_SYSROOT");
}

void FixtureRoot::UseLiveMountTable() {
    fs::remove(root_ / "proc/self/mountinfo");
    fs::create_symlink("/proc/self/mountinfo", root_ / "proc/self/mountinfo");
}

void FixtureRoot::AddMount(const std::string& mountPoint, const std::string& type,
                           const std::string& source) {
    const int id = nextMountId_++;
    std::ofstream(root_ / "proc/self/mountinfo", std::ios::app)
        << id << " 1 0:" << id << " / " << EscapeMountField(mountPoint)
        << " rw,nosuid,nodev,relatime - " << type << " " << EscapeMountField(source) << " rw\n";
}

void FixtureRoot::AddRemovableDisk(const std::string& name) {
    WriteText(root_ / "sys/class/block" / name / "removable", "1\n");
}

void FixtureRoot::LinkDeviceNode(const std::string& name, const std::string& node) {
    fs::create_symlink(node, root_ / "dev" / name);
}

void FixtureRoot::AddLabelLink(const std::string& label, const std::string& name) {
    fs::create_symlink("../../" + name, root_ / "dev/disk/by-label" / label);
}
