// platform/linux/: the only place that calls the operating system.
#pragma once

#include <filesystem>

// The folder below which the volume services read the system's tables: "/" unless the
// environment variable USBSOURCE_SYSROOT names another one (fixture trees in tests and demos).
// Read afresh on every call, so each scan sees the current setting.
std::filesystem::path SystemRoot();
