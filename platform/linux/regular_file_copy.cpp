// platform/linux/: the only place that calls the operating system.
#include "platform/linux/regular_file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/linux/data_copy.h"
#include "platform/linux/device_cache.h"
#include "platform/linux/resolve_beneath.h"
#include "platform/linux/test_seams.h"
#include "platform/linux/unique_fd.h"

namespace {

// FAT and exFAT drivers show every file as executable: a copy is data, whatever the card says.
constexpr mode_t kFileMode = 0666;

// A source that shrank, grew, was written to or failed while it was copied does not count as
// copied.
bool SourceStayedWhole(int fd, const struct stat& start, uint64_t copied) {
    struct stat now {};
    return fstat(fd, &now) == 0 && IdentityOf(now).Unchanged(IdentityOf(start)) &&
           copied == static_cast<uint64_t>(start.st_size);
}

bool KeepTimes(int fd, const struct stat& source) {
    const timespec times[2] = {source.st_atim, source.st_mtim};
    return futimens(fd, times) == 0;
}

// Reads the synced copy back past the page caches, which would only echo what was written.
bool ReadBackMatches(const CopyEnds& ends, uint64_t expectedHash, uint64_t expectedLength) {
    if (fsync(ends.to) != 0)
        return false;
    ReportCopyStage(CopyStage::Durable, ends.source, ends.to, expectedLength);
    posix_fadvise(ends.to, 0, 0, POSIX_FADV_DONTNEED);
    DropBackingDeviceCache(ends.to);
    uint64_t hash = 0;
    uint64_t length = 0;
    return HashFile(ends.to, hash, length) && hash == expectedHash && length == expectedLength;
}

}  // namespace

bool CopyRegularFile(const SourceFile& source, const std::string& destination, CopyCheck check,
                     NameSync nameSync) {
    // The source was opened with O_NONBLOCK, which kept a FIFO from blocking the open; it is
    // dropped again for the file.
    struct stat& status = source.started;
    const UniqueFd& from = source.fd;
    if (fstat(from.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        fcntl(from.get(), F_SETFL, 0) != 0)
        return false;
    const auto size = static_cast<uint64_t>(status.st_size);
    ReportCopyStage(CopyStage::SourceMeasured, source.label, -1, 0);

    StagedFile copy;
    if (!copy.Open(destination, kFileMode))
        return false;
    const CopyEnds ends{from.get(), copy.fd(), source.label};
    uint64_t copied = 0;
    if (check == CopyCheck::VerifiedOnMedium) {
        uint64_t& hash = source.hash;
        if (!CopyDataHashed(ends, size, copied, hash) ||
            !SourceStayedWhole(from.get(), status, copied) || !ReadBackMatches(ends, hash, size))
            return false;
    } else if (!CopyData(ends, size, copied) || !SourceStayedWhole(from.get(), status, copied)) {
        return false;
    }
    // After the read-back, which may have touched the access time.
    return KeepTimes(copy.fd(), status) && copy.Commit(nameSync);
}
