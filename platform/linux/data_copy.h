// The bytes of one file moved between two descriptors, in the kernel where it can, and hashed.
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
// The same through a page-aligned buffer, as a descriptor opened with O_DIRECT needs.
bool HashFileAligned(int fd, uint64_t& hash, uint64_t& length);

// Starts writing each chunk of a copy to the medium as soon as it is in the page cache, and
// lets no more than a window of data wait for the medium, so writing overlaps copying and
// the final fsync has little left to do. Only a hint: errors are left for fsync to report.
class WritebackPacer {
  public:
    // `source` is the copy's source: from memory (tmpfs), a file is only paced once it has
    // outgrown one window, since starting writeback early paid off there only for large files.
    WritebackPacer(int fd, int source);
    // The copy now holds `end` bytes.
    void Written(uint64_t end);

  private:
    int fd_;
    uint64_t paceFrom_;     // nothing is started before the copy holds this many bytes
    uint64_t started_ = 0;  // writeback was started for [0, started_)
    uint64_t settled_ = 0;  // [0, settled_) was waited for
};
