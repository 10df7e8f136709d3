// The copy of a listed item: one regular file, read back from the medium when asked, or a
// folder with everything below it.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "platform/file_system.h"
#include "platform/linux/checked_removal.h"
#include "platform/linux/staged_file.h"
#include "platform/linux/unique_fd.h"

// Copies the folder open as `source` (`label` names it for the test seam) with everything
// below it to `destination`, which must not exist. The source is read only relative to open
// folders, never through a link. The tree is built under a hidden temporary name beside the
// destination, each file as CopyRegularFile copies it, and renamed into place without
// replacing anything only when all of it arrived: a tree that gained or lost entries while it
// was copied fails the copy. Links inside the tree are copied as links; any other kind of entry
// fails the copy. Folders get mode 0777 less the umask and keep their access and modification
// times. `copied` receives every entry copied, as it stood when its copy began.
bool CopyFolderTree(int source, const std::string& label, const std::string& destination,
                    CopyCheck check, CopiedEntry& copied);

// A source file opened without following links (O_NONBLOCK, so a FIFO put in its place never
// blocked the open); `label` names it for the test seam. `started` receives its status when the
// copy began and, with VerifiedOnMedium, `hash` the hash of what was read (HashFile's).
struct SourceFile {
    const UniqueFd& fd;
    const char* label;
    struct stat& started;
    uint64_t& hash;
    struct ReadBack* readBack = nullptr;  // with VerifiedOnMedium: how deep the read-back went
};

// Copies one regular file to `destination`, which must not exist, with mode 0666 less the umask,
// keeping its access and modification times. True only when every byte of the source
// (unchanged from start to end) is durable under the destination name; with
// VerifiedOnMedium, also read back from the medium and found equal. A failed copy leaves
// nothing behind. With NameSync::ByCaller the name is durable only once the caller has synced
// the destination's folder.
bool CopyRegularFile(const SourceFile& source, const std::string& destination, CopyCheck check,
                     NameSync nameSync = NameSync::Now);

// A FUSE driver such as the exFAT one reads and writes its block device through that device's
// page cache, which outlives the FUSE file's own: a read-back answered from it only echoes
// what was written, even where the medium dropped it. For a file `fd` on a FUSE file system
// backed by a block device that this process may open, this writes back and drops the whole
// device's cached pages (the driver does not say where on the device the file lies), with
// BLKFLSBUF where permitted, else POSIX_FADV_DONTNEED. Elsewhere it does nothing: other file
// systems read their files from the device directly, and a FUSE driver over a file or the
// network keeps caches out of reach.
// Answers whether the cache was dropped: false where the device cannot be opened.
bool DropBackingDeviceCache(int fd);

// How far a read-back reached: to the medium, or only to a cache that a network client or a
// FUSE driver keeps out of reach (the read may then echo what was written, not what is held).
enum class ReadBackDepth { Medium, Cache };

struct ReadBack {
    uint64_t hash = 0;  // HashFile's
    uint64_t length = 0;
    ReadBackDepth depth = ReadBackDepth::Medium;
};

// Whether a read-back of a file in the folder (or of the file) `fd` can reach its medium past
// every cache with no more than the page cache to drop: not on a network client (only
// O_DIRECT, where the client has it, bypasses its cache) nor on a FUSE file system whose block
// device this process cannot open.
bool ReadBackReachesMedium(int fd);

// Syncs the file `fd`, drops every cache this process can reach (its own pages, the device
// pages of a FUSE driver; a network client's through O_DIRECT) and reads it whole again.
bool ReadBackFromMedium(int fd, ReadBack& readBack);
