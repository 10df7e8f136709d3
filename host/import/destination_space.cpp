/*
 * Asks statvfs about a destination's file system, climbing first to something that exists when the
 * folder is still to be made.
 */
#include "host/import/destination_space.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace fs = std::filesystem;

std::optional<DestinationSpace> MeasureSpace(const fs::path& folder) {
    struct statvfs info {};
    if (statvfs(folder.c_str(), &info) != 0)
        return std::nullopt;
    DestinationSpace space;
    // Widened before multiplying, so a large count of blocks cannot overflow a narrower type.
    space.freeBytes = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
    space.outOfFiles = info.f_files != 0 && info.f_favail == 0;
    space.readOnly = (info.f_flag & ST_RDONLY) != 0;
    if (info.f_namemax > 0)
        space.nameMax = info.f_namemax;
    return space;
}

fs::path ExistingAncestor(fs::path path) {
    struct stat status {};
    // lstat does not follow links, so a symbolic link whose target is missing counts as existing.
    while (!path.empty() && lstat(path.c_str(), &status) != 0) {
        if (!path.has_parent_path() || path.parent_path() == path)
            return "/";
        path = path.parent_path();
    }
    return path.empty() ? fs::path("/") : path;
}

bool OnReadOnlyFileSystem(const fs::path& path) {
    const auto space = MeasureSpace(ExistingAncestor(path));
    return space && space->readOnly;
}
