// platform/linux/: the only place that calls the operating system.
#include "platform/linux/leftover_temporaries.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>

#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "platform/linux/copy_test_seam.h"
#include "platform/linux/item_removal.h"
#include "platform/linux/path_names.h"
#include "platform/system_log.h"

namespace {

// A temporary is left alone until it has not changed for this long.
constexpr time_t kLeftoverAge = 60;
// Folders remembered at most; beyond, the memory starts afresh (a sweep or a log line again).
constexpr size_t kFoldersRemembered = 1024;

struct FolderMemory {
    time_t lastSweep;  // monotonic seconds
    bool logged;       // the log said this folder has no locks
};

// The path too: a folder made where a removed one was may get its inode number.
using FolderKey = std::tuple<dev_t, ino_t, std::string>;

// Per process; the host calls from one thread at a time.
std::map<FolderKey, FolderMemory>& Folders() {
    static std::map<FolderKey, FolderMemory> folders;
    return folders;
}

time_t Now(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return now.tv_sec;
}

// True, and noted, when the folder was not looked through in the last minute.
bool DueForSweep(const struct stat& folder, const std::string& path) {
    auto& folders = Folders();
    if (folders.size() >= kFoldersRemembered)
        folders.clear();
    const time_t now = Now(CLOCK_MONOTONIC);
    const auto [entry, added] =
        folders.try_emplace({folder.st_dev, folder.st_ino, path}, FolderMemory{now, false});
    if (!added && now - entry->second.lastSweep < kLeftoverAge)
        return false;
    entry->second.lastSweep = now;
    return true;
}

void LogNoLocksOnce(const struct stat& folder, const std::string& path) {
    FolderMemory& memory = Folders()[{folder.st_dev, folder.st_ino, path}];
    if (memory.logged)
        return;
    memory.logged = true;
    LogLine("Temporary files left, the file system has no locks: " + path);
}

std::vector<std::string> TemporaryNames(int folder) {
    std::vector<std::string> names;
    const int listingFd = dup(folder);
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(
        listingFd < 0 ? nullptr : fdopendir(listingFd), closedir);
    if (listing == nullptr) {
        if (listingFd >= 0)
            close(listingFd);
        return names;
    }
    while (const dirent* entry = readdir(listing.get()))
        if (IsHiddenTemporaryName(entry->d_name))
            names.emplace_back(entry->d_name);
    return names;
}

bool IsFileOrFolder(const struct stat& status) {
    return S_ISREG(status.st_mode) || S_ISDIR(status.st_mode);
}

bool SameEntry(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

enum class Outcome { Kept, Removed, NoLocks };

// Removes one temporary if no process holds it and it is old enough.
Outcome RemoveIfLeftOver(int folder, const std::string& folderPath, const std::string& name) {
    struct stat seen {};
    // Examined before it is opened: opening a device node can have effects of its own.
    if (fstatat(folder, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0 || !IsFileOrFolder(seen))
        return Outcome::Kept;
    const UniqueFd entry(
        openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    if (!entry.valid() || fstat(entry.get(), &opened) != 0 || !SameEntry(seen, opened) ||
        Now(CLOCK_REALTIME) - opened.st_mtim.tv_sec <= kLeftoverAge)
        return Outcome::Kept;
    const TemporaryLock lock = LockTemporary(entry.get());
    if (lock != TemporaryLock::Held)
        return lock == TemporaryLock::Unsupported ? Outcome::NoLocks : Outcome::Kept;
    // Still the entry that was locked; the lock is held until it is gone.
    struct stat now {};
    if (fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !SameEntry(now, opened))
        return Outcome::Kept;
    if (S_ISDIR(opened.st_mode))
        RemoveItemAt(folderPath + "/" + name);
    else
        unlinkat(folder, name.c_str(), 0);
    return Outcome::Removed;
}

}  // namespace

TemporaryLock LockTemporary(int fd) {
    if (CopySeam().refuseLocks)
        return TemporaryLock::Unsupported;
    int result;
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0)
        return TemporaryLock::Held;
    return errno == EWOULDBLOCK ? TemporaryLock::HeldElsewhere : TemporaryLock::Unsupported;
}

UniqueFd OpenLockedTemporaryFolder(int parent, const char* name) {
    UniqueFd folder(openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.valid() && LockTemporary(folder.get()) == TemporaryLock::HeldElsewhere)
        folder.Reset();
    return folder;
}

void RemoveLeftoverTemporaries(const std::string& folderPath) {
    const UniqueFd folder(open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat status {};
    if (!folder.valid() || fstat(folder.get(), &status) != 0 || !DueForSweep(status, folderPath))
        return;
    for (const std::string& name : TemporaryNames(folder.get())) {
        if (RemoveIfLeftOver(folder.get(), folderPath, name) == Outcome::NoLocks) {
            LogNoLocksOnce(status, folderPath);
            return;
        }
    }
}
