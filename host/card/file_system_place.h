// Where an open file lies, links and mounts undone: its file system (device) and its path
// from that file system's own root. Two paths reach the same place through a bind mount, a
// link or a second mount only when these agree, which a path alone never shows.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

struct FileSystemPlace {
    dev_t device = 0;
    std::string path;  // from the file system's root, "/" for the root itself

    // Whether `other` lies at or below this place.
    bool Contains(const FileSystemPlace& other) const;
};

// nullopt when the kernel does not tell (no mount id, a path outside this process's root).
std::optional<FileSystemPlace> PlaceOf(int fd);
