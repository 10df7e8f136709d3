// platform/linux/: the only place that calls the operating system.
#include "platform/linux/writeback_pacer.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>

namespace {

// Enough in flight to keep a fast device busy; little enough to bound dirty memory.
constexpr uint64_t kWindow = uint64_t{32} << 20;

bool InMemory(int fd) {
    struct statfs volume {};
    return fstatfs(fd, &volume) == 0 &&
           (volume.f_type == TMPFS_MAGIC || volume.f_type == RAMFS_MAGIC);
}

}  // namespace

// Measured with bench/media_transfer: pacing from the first chunk sped up copies of large and
// small files from disk and FUSE sources, whose reads it overlaps with writing, but slowed
// many small files from tmpfs, which the final fsync writes faster in one go.
WritebackPacer::WritebackPacer(int fd, int source)
    : fd_(fd), paceFrom_(InMemory(source) ? kWindow : 0) {}

void WritebackPacer::Written(uint64_t end) {
    if (end <= started_ || end < paceFrom_)
        return;
    sync_file_range(fd_, static_cast<off_t>(started_), static_cast<off_t>(end - started_),
                    SYNC_FILE_RANGE_WRITE);
    started_ = end;
    if (end < settled_ + 2 * kWindow)
        return;
    const uint64_t settle = end - kWindow;
    sync_file_range(
        fd_, static_cast<off_t>(settled_), static_cast<off_t>(settle - settled_),
        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    settled_ = settle;
}
