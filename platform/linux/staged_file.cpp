#include "platform/linux/staged_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "platform/linux/checked_removal.h"
#include "platform/linux/test_seams.h"
#include "platform/linux/unique_fd.h"
#include "platform/system_log.h"

namespace {

// Errors by which a file system says it has no unnamed temporaries.
bool LacksUnnamedTemporary(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

}  // namespace

StagedFile::~StagedFile() {
    // The cleanup keeps errno: it tells the caller why the copy failed.
    const int failure = errno;
    if (!committed_ && !hiddenName_.empty() && folder_.valid())
        unlinkat(folder_.get(), hiddenName_.c_str(), 0);
    errno = failure;
}

bool StagedFile::Open(const std::string& destination, mode_t mode) {
    name_ = LastComponent(destination);
    folder_ = UniqueFd(open(ParentFolder(destination).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder_.valid() || name_.empty())
        return false;
    if (!CopySeam().refuseUnnamedTemporary) {
        file_ = UniqueFd(openat(folder_.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
        if (file_.valid())
            return true;
        if (!LacksUnnamedTemporary(errno))
            return false;
    }
    return OpenHidden(mode);
}

// Locked while it is written, so that a later copy into the folder leaves it alone.
bool StagedFile::OpenHidden(mode_t mode) {
    hiddenName_ = CreateUnderHiddenName([&](const char* name) {
        file_ = UniqueFd(openat(folder_.get(), name, O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, mode));
        return file_.valid();
    });
    if (file_.valid() && LockTemporary(file_.get()) == TemporaryLock::HeldElsewhere)
        file_.Reset();  // being taken for a leftover: the destructor removes it
    return file_.valid();
}

bool StagedFile::Commit(NameSync nameSync) {
    if (!file_.valid() || fsync(file_.get()) != 0)
        return false;
    const bool named =
        hiddenName_.empty()
            ? LinkUnnamed()
            : RenameWithoutReplacing(folder_.get(), hiddenName_.c_str(), name_.c_str(), false);
    if (!named)
        return false;
    committed_ = true;
    if (nameSync == NameSync::ByCaller || fsync(folder_.get()) == 0)
        return true;
    // The name may not survive a crash: take it back rather than report an unsure copy.
    unlinkat(folder_.get(), name_.c_str(), 0);
    return false;
}

bool StagedFile::LinkUnnamed() {
    // AT_EMPTY_PATH needs CAP_DAC_READ_SEARCH; the /proc link works for everyone.
    if (linkat(file_.get(), "", folder_.get(), name_.c_str(), AT_EMPTY_PATH) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    const std::string self = "/proc/self/fd/" + std::to_string(file_.get());
    return linkat(AT_FDCWD, self.c_str(), folder_.get(), name_.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Naming without replacing anything.

namespace {

bool RefusesNoReplace(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

bool ClaimName(int folder, const char* name, bool isFolder) {
    if (isFolder)
        return mkdirat(folder, name, S_IRWXU) == 0;
    const UniqueFd placeholder(
        openat(folder, name, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, S_IRUSR | S_IWUSR));
    return placeholder.valid();
}

}  // namespace

bool RenameWithoutReplacing(int folder, const char* from, const char* to, bool isFolder) {
    if (!CopySeam().refuseNoReplaceRename) {
        if (renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0)
            return true;
        if (!RefusesNoReplace(errno))
            return false;
    }
    if (!ClaimName(folder, to, isFolder))
        return false;
    if (renameat(folder, from, folder, to) == 0)
        return true;
    unlinkat(folder, to, isFolder ? AT_REMOVEDIR : 0);
    return false;
}

// Paths and the hidden names of temporaries.

std::string ParentFolder(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string LastComponent(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

constexpr std::string_view kTemporaryPrefix = ".usbsource-";
constexpr std::string_view kTemporarySuffix = ".part";
constexpr size_t kTemporaryDigits = 16;
constexpr char kDigits[] = "0123456789abcdef";

}  // namespace

std::string HiddenTemporaryName() {
    unsigned char bytes[8] = {};
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // No randomness to be had: the time, the process and a count still differ per call,
        // where the process id alone would give every retry the same taken name.
        static std::atomic<uint64_t> count{0};
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        const uint64_t mixed =
            (static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec)) ^
            (static_cast<uint64_t>(getpid()) << 40) ^ (++count * 0x9E3779B97F4A7C15u);
        std::memcpy(bytes, &mixed, sizeof bytes);
    }
    std::string name(kTemporaryPrefix);
    for (unsigned char byte : bytes) {
        name += kDigits[byte >> 4];
        name += kDigits[byte & 15];
    }
    return name.append(kTemporarySuffix);
}

bool IsHiddenTemporaryName(std::string_view name) {
    if (name.size() != kTemporaryPrefix.size() + kTemporaryDigits + kTemporarySuffix.size() ||
        !name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix))
        return false;
    const std::string_view digits = name.substr(kTemporaryPrefix.size(), kTemporaryDigits);
    return digits.find_first_not_of(kDigits) == std::string_view::npos;
}

// Locks of the hidden temporaries, and the sweep of those a killed copy left.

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
