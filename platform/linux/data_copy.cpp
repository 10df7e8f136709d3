#include "platform/linux/data_copy.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <memory>

#include "platform/linux/test_seams.h"

namespace {

// Chosen with bench/media_transfer across disk, tmpfs and FUSE exFAT sources: a buffer that
// stays in the processor's caches copied up to a third faster than 4 MiB, and the extra calls
// cost nothing measurable.
constexpr size_t kKernelChunk = size_t{512} << 10;
constexpr size_t kBufferSize = size_t{512} << 10;

// Bytes to ask for next: up to one past `expected`, so a source that grew is noticed.
size_t NextRequest(uint64_t expected, uint64_t copied, size_t chunk) {
    const uint64_t left = copied <= expected ? expected - copied + 1 : 1;
    return static_cast<size_t>(std::min<uint64_t>(left, chunk));
}

bool KernelCopyUnsupported(int error) {
    return error == EXDEV || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS;
}

ssize_t ReadSome(int fd, char* buffer, size_t size) {
    ssize_t got;
    do {
        got = read(fd, buffer, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t put = write(fd, data, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

struct HashState {
    HashState() : state(XXH3_createState()) { XXH3_64bits_reset(state); }
    ~HashState() { XXH3_freeState(state); }
    HashState(const HashState&) = delete;
    HashState& operator=(const HashState&) = delete;
    XXH3_state_t* state;
};

// Read/write loop; hashes what it read when `hash` is given. `pacer` already knows of the
// `copied` bytes that the kernel loop may have moved before handing over.
bool CopyThroughBuffer(const CopyEnds& ends, uint64_t expected, uint64_t& copied,
                       WritebackPacer& pacer, XXH3_state_t* hash) {
    const auto buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
    for (;;) {
        const ssize_t got =
            ReadSome(ends.from, buffer.get(), NextRequest(expected, copied, kBufferSize));
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (hash != nullptr)
            XXH3_64bits_update(hash, buffer.get(), static_cast<size_t>(got));
        if (!WriteAll(ends.to, buffer.get(), static_cast<size_t>(got)))
            return false;
        copied += static_cast<uint64_t>(got);
        pacer.Written(copied);
        ReportCopyStage(CopyStage::ChunkWritten, ends.source, ends.to, copied);
        if (copied > expected)
            return true;
    }
}

}  // namespace

bool CopyData(const CopyEnds& ends, uint64_t expected, uint64_t& copied) {
    copied = 0;
    // Doubles the read-ahead; a FUSE source, whose every read is a round trip, gains most.
    posix_fadvise(ends.from, 0, 0, POSIX_FADV_SEQUENTIAL);
    WritebackPacer pacer(ends.to, ends.from);
    if (CopySeam().refuseKernelCopy)
        return CopyThroughBuffer(ends, expected, copied, pacer, nullptr);
    for (;;) {
        const ssize_t moved = copy_file_range(ends.from, nullptr, ends.to, nullptr,
                                              NextRequest(expected, copied, kKernelChunk), 0);
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved < 0 && !KernelCopyUnsupported(errno))
            return false;
        if (moved == 0 && copied >= expected)
            return true;
        // Unsupported, or a file system that answers 0 early: the buffer loop finds the end.
        if (moved <= 0)
            return CopyThroughBuffer(ends, expected, copied, pacer, nullptr);
        copied += static_cast<uint64_t>(moved);
        pacer.Written(copied);
        ReportCopyStage(CopyStage::ChunkWritten, ends.source, ends.to, copied);
        if (copied > expected)
            return true;
    }
}

bool CopyDataHashed(const CopyEnds& ends, uint64_t expected, uint64_t& copied, uint64_t& hash) {
    copied = 0;
    posix_fadvise(ends.from, 0, 0, POSIX_FADV_SEQUENTIAL);
    HashState state;
    WritebackPacer pacer(ends.to, ends.from);
    if (!CopyThroughBuffer(ends, expected, copied, pacer, state.state))
        return false;
    hash = XXH3_64bits_digest(state.state);
    return true;
}

namespace {

bool HashInto(int fd, char* buffer, uint64_t& hash, uint64_t& length) {
    HashState state;
    length = 0;
    for (;;) {
        ssize_t got;
        do {
            got = pread(fd, buffer, kBufferSize, static_cast<off_t>(length));
        } while (got < 0 && errno == EINTR);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        XXH3_64bits_update(state.state, buffer, static_cast<size_t>(got));
        length += static_cast<uint64_t>(got);
    }
    hash = XXH3_64bits_digest(state.state);
    return true;
}

}  // namespace

bool HashFile(int fd, uint64_t& hash, uint64_t& length) {
    const auto buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
    return HashInto(fd, buffer.get(), hash, length);
}

bool HashFileAligned(int fd, uint64_t& hash, uint64_t& length) {
    constexpr std::align_val_t kPage{4096};
    struct Free {
        void operator()(char* buffer) const { ::operator delete[](buffer, kPage); }
    };
    const std::unique_ptr<char[], Free> buffer(
        static_cast<char*>(::operator new[](kBufferSize, kPage)));
    return HashInto(fd, buffer.get(), hash, length);
}

// Writeback paced during the copy.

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
