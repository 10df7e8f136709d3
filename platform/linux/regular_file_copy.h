// platform/linux/: the only place that calls the operating system.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "platform/file_system.h"
#include "platform/linux/staged_file.h"
#include "platform/linux/unique_fd.h"

// A source file opened without following links (O_NONBLOCK, so a FIFO put in its place never
// blocked the open); `label` names it for the test seam. `started` receives its status when the
// copy began and, with VerifiedOnMedium, `hash` the hash of what was read (HashFile's).
struct SourceFile {
    const UniqueFd& fd;
    const char* label;
    struct stat& started;
    uint64_t& hash;
};

// Copies one regular file to `destination`, which must not exist, with mode 0666 less the umask,
// keeping its access and modification times. True only when every byte of the source
// (unchanged from start to end) is durable under the destination name; with
// VerifiedOnMedium, also read back from the medium and found equal. A failed copy leaves
// nothing behind. With NameSync::ByCaller the name is durable only once the caller has synced
// the destination's folder.
bool CopyRegularFile(const SourceFile& source, const std::string& destination, CopyCheck check,
                     NameSync nameSync = NameSync::Now);
