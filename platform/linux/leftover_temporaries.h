// platform/linux/: the only place that calls the operating system.
//
// Hidden temporaries (HiddenTemporaryName) carry an advisory lock while they are written, so
// that a later copy can tell those of a copy still under way from those a killed one left.
#pragma once

#include <string>

#include "platform/linux/unique_fd.h"

enum class TemporaryLock {
    Held,           // this open file now holds the lock
    Unsupported,    // the file system has no locks
    HeldElsewhere,  // another open file holds it: a copy is writing
};

// Takes the lock on the open temporary `fd` without waiting.
TemporaryLock LockTemporary(int fd);

// Opens the hidden folder `name` in the folder `parent` and locks it; invalid when it cannot
// be opened or another process holds it. A file system without locks gives it unlocked.
UniqueFd OpenLockedTemporaryFolder(int parent, const char* name);

// Removes from `folder` the hidden temporaries that no live process holds and that have not
// changed for a minute (younger ones may be between their creation and their lock). Where the
// file system has no locks they are left, and the log says so once per folder. A folder is
// looked through at most once a minute, so that a thousand copies into it read it once.
void RemoveLeftoverTemporaries(const std::string& folder);
