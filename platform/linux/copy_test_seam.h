// platform/linux/: the only place that calls the operating system.
//
// Test-only seam of the copy layer: lets a test disturb a copy at fixed points and pretend the
// file system lacks the features the copy prefers. Production code never sets it.
#pragma once

#include <cstdint>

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

CopyTestSeam& CopySeam();

// Calls the hook when a test installed one.
void ReportCopyStage(CopyStage stage, const char* source, int destinationFd, uint64_t bytesWritten);
