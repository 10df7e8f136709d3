// What the file system under a destination offers: free bytes, whether it takes writes, and
// how long a name may be.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

struct DestinationSpace {
    uint64_t freeBytes = 0;   // available to this process
    bool outOfFiles = false;  // no room for one more file (FAT and others count none: false)
    bool readOnly = false;
    uint64_t nameMax = 255;
};

// nullopt when `folder` cannot be examined.
std::optional<DestinationSpace> MeasureSpace(const std::filesystem::path& folder);

// `path` itself when it exists, else its nearest existing parent (at worst "/").
std::filesystem::path ExistingAncestor(std::filesystem::path path);

// Whether the file system holding `path` (or its nearest existing parent) takes no writes.
bool OnReadOnlyFileSystem(const std::filesystem::path& path);
