// platform/linux/: the only place that calls the operating system.
#pragma once

#include <string>

#include "platform/file_system.h"
#include "platform/linux/staged_file.h"

// Copies one regular file to `destination`, which must not exist, with mode 0666 less the umask,
// keeping its access and modification times. True only when every byte of the source
// (as large at the end as at the start) is durable under the destination name; with
// VerifiedOnMedium, also read back from the medium and found equal. A failed copy leaves
// nothing behind. With NameSync::ByCaller the name is durable only once the caller has synced
// the destination's folder.
bool CopyRegularFile(const std::string& source, const std::string& destination, CopyCheck check,
                     NameSync nameSync = NameSync::Now);
