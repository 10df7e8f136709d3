// platform/linux/: the only place that calls the operating system.
#include "platform/linux/copy_test_seam.h"

CopyTestSeam& CopySeam() {
    static CopyTestSeam seam;
    return seam;
}

void ReportCopyStage(CopyStage stage, const char* source, int destinationFd,
                     uint64_t bytesWritten) {
    if (CopySeam().hook != nullptr)
        CopySeam().hook({stage, source, destinationFd, bytesWritten});
}
