// platform/linux/: the only place that calls the operating system.
#include "platform/linux/writeback_pacer.h"

#include <fcntl.h>

namespace {

// Enough in flight to keep a fast device busy; little enough to bound dirty memory.
constexpr uint64_t kWindow = uint64_t{32} << 20;

}  // namespace

void WritebackPacer::Written(uint64_t end) {
    if (end <= started_)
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
