// platform/linux/: the only place that calls the operating system.
#include "platform/linux/tree_copy.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/linux/item_removal.h"
#include "platform/linux/leftover_temporaries.h"
#include "platform/linux/path_names.h"
#include "platform/linux/regular_file_copy.h"
#include "platform/linux/rename_no_replace.h"
#include "platform/linux/resolve_beneath.h"
#include "platform/linux/unique_fd.h"

namespace {

constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW;

bool CopyEntry(int from, const std::string& name, const std::string& label, const std::string& to,
               CopyCheck check, CopiedEntry& copied);

bool SyncFolder(const std::string& path) {
    const UniqueFd folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder.valid() && fsync(folder.get()) == 0;
}

// Less the umask, as mkdir gives it; FAT and exFAT modes say nothing about the card's folders.
constexpr mode_t kFolderMode = 0777;

// Fills the existing folder `to` from the open folder `from`, then gives it `from`'s times
// and syncs it.
bool FillFolder(int from, const struct stat& status, const std::string& label,
                const std::string& to, CopyCheck check, CopiedEntry& copied) {
    std::vector<std::string> names;
    if (!ReadFolderNames(from, names))
        return false;
    for (const std::string& name : names) {
        copied.children.push_back(CopiedEntry{name, {}, {}});
        std::string child(1, '/');
        child += name;  // built in place: "/" + string trips a false g++ 12 -Wrestrict at -O3
        if (!CopyEntry(from, name, label + child, to + child, check, copied.children.back()))
            return false;
    }
    const timespec times[2] = {status.st_atim, status.st_mtim};
    return utimensat(AT_FDCWD, to.c_str(), times, 0) == 0 && SyncFolder(to);
}

bool CopyLink(int from, const std::string& name, const std::string& to) {
    std::string target(256, '\0');
    for (;;) {
        const ssize_t length = readlinkat(from, name.c_str(), target.data(), target.size());
        if (length < 0)
            return false;
        if (static_cast<size_t>(length) < target.size()) {
            target.resize(static_cast<size_t>(length));
            return symlink(target.c_str(), to.c_str()) == 0;
        }
        target.resize(target.size() * 2);
    }
}

// Opens the entry `name` of `from` when it is still what `listed` says, never through a link.
UniqueFd OpenSame(int from, const std::string& name, int flags, const FileIdentity& listed,
                  struct stat& status) {
    UniqueFd opened(openat(from, name.c_str(), flags));
    if (!opened.valid() || fstat(opened.get(), &status) != 0 ||
        !IdentityOf(status).SameFile(listed))
        return UniqueFd();
    return opened;
}

bool CopyEntry(int from, const std::string& name, const std::string& label, const std::string& to,
               CopyCheck check, CopiedEntry& copied) {
    struct stat status {};
    if (fstatat(from, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    copied.identity = IdentityOf(status);
    if (S_ISLNK(status.st_mode))
        return CopyLink(from, name, to);
    if (S_ISDIR(status.st_mode)) {
        const UniqueFd folder =
            OpenSame(from, name, kOpenFlags | O_DIRECTORY, copied.identity, status);
        return folder.valid() && mkdir(to.c_str(), kFolderMode) == 0 &&
               FillFolder(folder.get(), status, label, to, check, copied);
    }
    if (!S_ISREG(status.st_mode))
        return false;
    const UniqueFd file = OpenSame(from, name, kOpenFlags | O_NONBLOCK, copied.identity, status);
    if (!file.valid())
        return false;
    // FillFolder syncs the folder once it is full, which makes every name in it durable.
    const bool done =
        CopyRegularFile({file, label.c_str(), status, copied.hash}, to, check, NameSync::ByCaller);
    copied.identity = IdentityOf(status);
    return done;
}

// True when the open folder `from` holds, at every depth, exactly the entries that were
// copied. Entries that appeared where the copy had already passed are in no copy; the source,
// which may be removed next, must not be taken for copied.
bool HoldsTheSameEntries(int from, const CopiedEntry& copied) {
    std::vector<std::string> names;
    if (!ReadFolderNames(from, names) || names.size() != copied.children.size())
        return false;
    std::sort(names.begin(), names.end());
    for (const CopiedEntry& child : copied.children) {
        if (!std::binary_search(names.begin(), names.end(), child.name))
            return false;
        if (child.identity.kind != FileKind::Folder)
            continue;
        struct stat status {};
        const UniqueFd folder =
            OpenSame(from, child.name, kOpenFlags | O_DIRECTORY, child.identity, status);
        if (!folder.valid() || !HoldsTheSameEntries(folder.get(), child))
            return false;
    }
    return true;
}

}  // namespace

bool CopyFolderTree(int source, const std::string& label, const std::string& destination,
                    CopyCheck check, CopiedEntry& copied) {
    struct stat status {};
    const std::string parentPath = ParentFolder(destination);
    const std::string name = LastComponent(destination);
    const UniqueFd parent(open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fstat(source, &status) != 0 || !parent.valid() || name.empty())
        return false;
    copied.identity = IdentityOf(status);
    copied.children.clear();
    const std::string temporary = CreateUnderHiddenName(
        [&](const char* name) { return mkdirat(parent.get(), name, kFolderMode) == 0; });
    if (temporary.empty())
        return false;
    const std::string temporaryPath = parentPath + "/" + temporary;
    // Locked while it is filled, so that a later copy into the folder leaves it alone.
    const UniqueFd inUse = OpenLockedTemporaryFolder(parent.get(), temporary.c_str());
    if (!inUse.valid() || !FillFolder(source, status, label, temporaryPath, check, copied) ||
        !HoldsTheSameEntries(source, copied) ||
        !RenameWithoutReplacing(parent.get(), temporary.c_str(), name.c_str(), true)) {
        RemoveItemAt(temporaryPath);
        return false;
    }
    if (fsync(parent.get()) == 0)
        return true;
    RemoveItemAt(destination);  // the name may not survive a crash
    return false;
}
