// A fixture system root, installed as USBSOURCE_SYSROOT for the lifetime of the object, that
// presents real test volumes as removable cards. Beside what SysrootFixture writes it can
// follow this machine's live mount table and link real device nodes.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/scoped_env.h"
#include "tests/support/sysroot_fixture.h"

class FixtureRoot {
  public:
    explicit FixtureRoot(const std::filesystem::path& root)
        : fixture_(root), env_("USBSOURCE_SYSROOT", root.string()) {}

    SysrootFixture& fixture() { return fixture_; }

    // proc/self/mountinfo follows this process's real mount table, so mounts and unmounts
    // made by the test are seen at once.
    void UseLiveMountTable();
    // dev/NAME, a link to the real device node, so that libblkid probes the real volume.
    void LinkDeviceNode(const std::string& name, const std::string& node);

  private:
    SysrootFixture fixture_;
    ScopedEnv env_;
};
