// The settable seams; compiled into the in-process test library only.
#include "platform/linux/test_seams.h"

CopyTestSeam& CopySeam() {
    static CopyTestSeam seam;
    return seam;
}

FatAttributeSeam& FatSeam() {
    static FatAttributeSeam seam;
    return seam;
}

ResolveTestSeam& ResolveSeam() {
    static ResolveTestSeam seam;
    return seam;
}
