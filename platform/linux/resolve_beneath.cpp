/*
 * Opens items below a root folder by a relative path that may not pass through a link, and reduces
 * a stat result to the fields that identify a file and show a change. OpenBeneath first rejects
 * paths with anything but plain names, then asks openat2 to resolve the whole path in one call,
 * and walks it folder by folder only when that call is unavailable. Raw descriptors returned here
 * belong to the caller.
 */
#include "platform/linux/resolve_beneath.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

#include "platform/linux/test_seams.h"

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Answers -1 with errno ENOSYS where the kernel (or a sandbox) lacks openat2.
int OpenWithOpenat2(int rootFd, const std::string& below, int flags) {
    // Zeroed, since openat2 rejects a nonzero mode when nothing is created.
    open_how how{};
    how.flags = static_cast<uint64_t>(flags | O_NOFOLLOW);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    for (int attempt = 0;; ++attempt) {
        const long fd = syscall(SYS_openat2, rootFd, below.c_str(), &how, sizeof how);
        // EAGAIN: a rename raced the lookup; the kernel asks to try again.
        if (fd >= 0 || (errno != EAGAIN && errno != EINTR) || attempt == 8)
            return static_cast<int>(fd);
    }
}

// A seccomp sandbox may answer EPERM for a call it does not know. The fallback is no looser, as
// the walk refuses links too.
bool LacksOpenat2(int error) {
    return error == ENOSYS || error == EPERM || error == E2BIG;
}

// Every component is a name a folder could hold: no ".", "..", empty or absolute part.
bool IsPlainPath(std::string_view below) {
    for (;;) {
        const size_t slash = below.find('/');
        // "a//b" and "a/" both fail here on an empty component.
        if (!IsPlainName(below.substr(0, slash)))
            return false;
        if (slash == std::string_view::npos)
            return true;
        below.remove_prefix(slash + 1);
    }
}

int OpenByComponents(int rootFd, std::string_view below, int flags) {
    // A second descriptor for the root, so that moving on closes this one and not the caller's
    // `rootFd`.
    UniqueFd current(openat(rootFd, ".", kFolderFlags));
    while (current.valid()) {
        const size_t slash = below.find('/');
        const std::string name(below.substr(0, slash));
        if (slash == std::string_view::npos)
            return openat(current.get(), name.c_str(), flags | O_NOFOLLOW);
        // The next folder is opened relative to the current one before the assignment replaces it;
        // a failed open ends the loop.
        current = UniqueFd(openat(current.get(), name.c_str(), kFolderFlags | O_NOFOLLOW));
        below.remove_prefix(slash + 1);
    }
    return -1;
}

}  // namespace

bool IsPlainName(std::string_view name) {
    // A NUL would make c_str() name a shorter path than the one checked.
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

int OpenBeneath(int rootFd, std::string_view below, int flags) {
    if (below.empty())
        return openat(rootFd, ".", flags);
    if (!IsPlainPath(below)) {
        errno = ENOENT;
        return -1;
    }
    if (!ResolveSeam().refuseOpenat2) {
        const int fd = OpenWithOpenat2(rootFd, std::string(below), flags);
        if (fd >= 0 || !LacksOpenat2(errno))
            return fd;
    }
    return OpenByComponents(rootFd, below, flags);
}

UniqueFd OpenRoot(std::string_view root) {
    return UniqueFd(open(std::string(root).c_str(), kFolderFlags));
}

UniqueFd OpenPlaceFolder(const ItemPlace& place) {
    const UniqueFd root = OpenRoot(place.root);
    if (!root.valid())
        return UniqueFd();
    // `root` closes on return; the folder's descriptor does not depend on it.
    return UniqueFd(OpenBeneath(root.get(), place.folder, kFolderFlags));
}

FileIdentity IdentityOf(const struct stat& status) {
    FileIdentity identity;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    identity.kind = S_ISREG(status.st_mode)   ? FileKind::Regular
                    : S_ISDIR(status.st_mode) ? FileKind::Folder
                    : S_ISLNK(status.st_mode) ? FileKind::Link
                                              : FileKind::Other;
    identity.size = static_cast<uint64_t>(status.st_size);
    identity.modifiedSeconds = status.st_mtim.tv_sec;
    identity.modifiedNanoseconds = static_cast<uint32_t>(status.st_mtim.tv_nsec);
    // Setting the modification time back still moves the change time, so both are recorded.
    identity.changedSeconds = status.st_ctim.tv_sec;
    identity.changedNanoseconds = static_cast<uint32_t>(status.st_ctim.tv_nsec);
    return identity;
}
