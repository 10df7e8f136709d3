// platform/linux/: the only place that calls the operating system.
#pragma once

#include <cstdint>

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
