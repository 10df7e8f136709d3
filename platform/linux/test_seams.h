// Test seams of the copy, the walk, the resolution below a root and the removal from a card: a
// test disturbs a copy or a removal at fixed points, pretends the system lacks a feature the
// code prefers, or stands in for the vfat driver's attributes.
//
// The sources that read them are built twice (platform/sources.cmake): with
// USBSOURCE_TEST_SEAMS=1 for the in-process test library, where the seams are settable, and
// with USBSOURCE_TEST_SEAMS=0 for the shipped library, where each seam is a compile-time
// constant that leaves the real path alone: no branch and no symbol of it remains there.
#pragma once

#include <cstdint>
#include <optional>

#ifndef USBSOURCE_TEST_SEAMS
#error "only the sources listed as seamed in platform/sources.cmake read the test seams"
#endif

enum class CopyStage {
    SourceMeasured,  // the source is open and its size read; nothing written yet
    ChunkWritten,    // one more chunk of data reached the copy
    Durable,         // the copy is complete and synced, not yet read back or named
};

struct CopyProbe {
    CopyStage stage;
    const char* source;
    int destinationFd;
    uint64_t bytesWritten;
};

struct CopyTestSeam {
    void (*hook)(const CopyProbe& probe) = nullptr;
    bool refuseUnnamedTemporary = false;  // as if O_TMPFILE were unsupported
    bool refuseNoReplaceRename = false;   // as if renameat2(RENAME_NOREPLACE) were refused
    bool refuseKernelCopy = false;        // as if copy_file_range were unsupported
    bool refuseLocks = false;             // as if the file system had no advisory locks
    bool refuseDeviceFlush = false;       // as if BLKFLSBUF were not permitted
};

// Stands in for the driver's answer, since a machine may have no vfat driver.
struct FatAttributeSeam {
    std::optional<uint32_t> (*read)(int fd) = nullptr;
};

struct ResolveTestSeam {
    bool refuseOpenat2 = false;  // as on a kernel without openat2
};

struct RemovalTestSeam {
    // Called once an entry of the open folder `folder` passed every check (a regular file was
    // read again), right before its name is examined one last time and unlinked.
    void (*beforeUnlink)(int folder, const char* name) = nullptr;
};

#if USBSOURCE_TEST_SEAMS

inline CopyTestSeam& CopySeam() {
    static CopyTestSeam seam;
    return seam;
}
inline FatAttributeSeam& FatSeam() {
    static FatAttributeSeam seam;
    return seam;
}
inline ResolveTestSeam& ResolveSeam() {
    static ResolveTestSeam seam;
    return seam;
}
inline RemovalTestSeam& RemovalSeam() {
    static RemovalTestSeam seam;
    return seam;
}

inline void ReportCopyStage(CopyStage stage, const char* source, int destinationFd,
                            uint64_t bytesWritten) {
    if (CopySeam().hook != nullptr)
        CopySeam().hook({stage, source, destinationFd, bytesWritten});
}

#else

consteval CopyTestSeam CopySeam() {
    return {};
}
consteval FatAttributeSeam FatSeam() {
    return {};
}
consteval ResolveTestSeam ResolveSeam() {
    return {};
}
consteval RemovalTestSeam RemovalSeam() {
    return {};
}

[[gnu::always_inline]] inline void ReportCopyStage(CopyStage, const char*, int, uint64_t) {}

#endif
