// platform/linux/: the only place that calls the operating system.
#pragma once

#include <cstdint>

// The two open ends of one file copy; `source` names the source for the test seam.
struct CopyEnds {
    int from;
    int to;
    const char* source;
};

// Copies from the current offset of `from` to its end, in the kernel where it can, and counts
// the bytes written in `copied`. Stops once more than `expected` bytes arrived. False on any
// read or write error.
bool CopyData(const CopyEnds& ends, uint64_t expected, uint64_t& copied);

// As CopyData, through a buffer, hashing what was read so the source is read only once.
bool CopyDataHashed(const CopyEnds& ends, uint64_t expected, uint64_t& copied, uint64_t& hash);

// Hashes the whole file behind `fd` from offset 0, counting its bytes in `length`.
bool HashFile(int fd, uint64_t& hash, uint64_t& length);
