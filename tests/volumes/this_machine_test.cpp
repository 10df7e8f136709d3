// The Linux volume services on the machine the tests run on, with the default root.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/linux/block_registry.h"
#include "platform/linux/mount_table.h"
#include "tests/support/scoped_env.h"
#include "tests/volumes/volume_core_fixture.h"

namespace {

// Expects a machine whose root and /boot are not on a removable FAT or exFAT volume. Cards that
// happen to be mounted elsewhere may be listed without failing the test.
TEST(ThisMachine, TheMountTableParsesAndTheSystemDisksAreNotSources) {
    const std::optional<MountTable> table = MountTable::Load("/proc/self/mountinfo");
    ASSERT_TRUE(table.has_value());
    ASSERT_NE(table->TopEntry("/"), nullptr);
    EXPECT_FALSE(table->VisibleMountPoints().empty());

    const ScopedEnv sysroot("USBSOURCE_SYSROOT", "");  // empty means "/"
    RecordingLog log;
    const ScopedService<SystemLog> logGuard(&log);
    CUSBManager manager;
    for (const ListedSource& source : ListSources(manager)) {
        EXPECT_NE(source.path, "/");
        EXPECT_FALSE(source.path.starts_with("/boot")) << source.path;
    }
}

TEST(ThisMachine, EveryRealBlockDeviceIsFoundInTheRegistry) {
    const BlockDeviceRegistry registry("/");
    std::error_code error;
    // The error code overloads do not throw. A machine without this directory sets the error, and
    // the loop then checks nothing.
    for (std::filesystem::directory_iterator it("/sys/class/block", error), end;
         !error && it != end; it.increment(error)) {
        // Only whether the device is found matters here; the removable answer differs between
        // machines and is not checked.
        bool removable = false;
        EXPECT_TRUE(registry.LookUp(it->path().filename().string(), removable)) << it->path();
    }
}

}  // namespace
