/*
 * Swaps entries of the fixture tree for symbolic links to the machine's own files.
 */
#include "tests/reliability/fixture_root.h"

namespace fs = std::filesystem;

void FixtureRoot::UseLiveMountTable() {
    // create_symlink throws when the name already exists, so an earlier table goes first.
    fs::remove(fixture_.MountInfoPath());
    fs::create_symlink("/proc/self/mountinfo", fixture_.MountInfoPath());
}

void FixtureRoot::LinkDeviceNode(const std::string& name, const std::string& node) {
    fs::create_symlink(node, fixture_.root() / "dev" / name);
}
