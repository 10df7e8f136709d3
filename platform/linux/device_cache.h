// platform/linux/: the only place that calls the operating system.
#pragma once

// A FUSE driver such as the exFAT one reads and writes its block device through that device's
// page cache, which outlives the FUSE file's own: a read-back answered from it only echoes
// what was written, even where the medium dropped it. For a file `fd` on a FUSE file system
// backed by a block device that this process may open, this writes back and drops the whole
// device's cached pages (the driver does not say where on the device the file lies), with
// BLKFLSBUF where permitted, else POSIX_FADV_DONTNEED. Elsewhere it does nothing: other file
// systems read their files from the device directly, and a FUSE driver over a file or the
// network keeps caches out of reach.
void DropBackingDeviceCache(int fd);
