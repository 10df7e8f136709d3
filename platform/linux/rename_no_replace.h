// platform/linux/: the only place that calls the operating system.
#pragma once

// Renames `from` to `to`, both in `folder`, never replacing anything already at `to`. Where
// the file system refuses renameat2's no-replace flag (some FUSE and FAT drivers), `to` is
// claimed with an empty placeholder of the same kind and renamed over: the name never shows
// partial data and nobody else's item is replaced.
bool RenameWithoutReplacing(int folder, const char* from, const char* to, bool isFolder);
