#include "platform/linux/checked_removal.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "platform/linux/data_copy.h"
#include "platform/linux/fat_attributes.h"
#include "platform/linux/resolve_beneath.h"
#include "platform/linux/test_seams.h"

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;

// The entry's name still holds it: unchanged for a file or link; for a folder the same one
// (removing what it holds changes its times).
bool StillHolds(int folder, const CopiedEntry& entry) {
    struct stat status {};
    if (fstatat(folder, entry.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return IdentityOf(status).Holds(entry.identity);
}

UniqueFd OpenCopiedFolder(int folder, const CopiedEntry& entry) {
    UniqueFd opened(openat(folder, entry.name.c_str(), kFolderFlags));
    struct stat status {};
    if (!opened.valid() || fstat(opened.get(), &status) != 0 ||
        !IdentityOf(status).SameFile(entry.identity))
        return UniqueFd();
    return opened;
}

// The whole copied tree is on the card as it was copied, and no folder holds anything else.
bool HoldsAsCopied(int folder, const CopiedEntry& entry) {
    if (!IsPlainName(entry.name) || !StillHolds(folder, entry))
        return false;
    if (entry.identity.kind != FileKind::Folder)
        return true;
    const UniqueFd opened = OpenCopiedFolder(folder, entry);
    std::vector<std::string> names;
    if (!opened.valid() || !ReadFolderNames(opened.get(), names) ||
        names.size() != entry.children.size())
        return false;
    std::sort(names.begin(), names.end());
    for (const CopiedEntry& child : entry.children)
        if (!std::binary_search(names.begin(), names.end(), child.name) ||
            !HoldsAsCopied(opened.get(), child))
            return false;
    return true;
}

Removal RemovalError() {
    // A folder that is not empty, or a name that is gone, is a change; anything else a refusal.
    return errno == ENOTEMPTY || errno == EEXIST || errno == ENOENT ? Removal::Changed
                                                                    : Removal::Refused;
}

// The regular file `entry`, held open, when read now it holds what its copy read.
UniqueFd OpenAsCopied(int folder, const CopiedEntry& entry) {
    UniqueFd file(
        openat(folder, entry.name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat status {};
    uint64_t hash = 0;
    uint64_t length = 0;
    if (file.valid() && fstat(file.get(), &status) == 0 &&
        IdentityOf(status).Holds(entry.identity) && HashFile(file.get(), hash, length) &&
        hash == entry.hash && length == entry.identity.size)
        return file;
    return UniqueFd();
}

// Every entry of the copied tree may be removed, found before any of it goes.
bool MayRemoveAll(int folder, const CopiedEntry& entry) {
    const bool isFolder = entry.identity.kind == FileKind::Folder;
    const UniqueFd item =
        isFolder ? OpenCopiedFolder(folder, entry) : OpenEntry(folder, entry.name);
    if (!item.valid() || !IsDeletable(folder, item.get()))
        return false;
    return !isFolder ||
           std::all_of(entry.children.begin(), entry.children.end(),
                       [&](const CopiedEntry& child) { return MayRemoveAll(item.get(), child); });
}

Removal RemoveChecked(int folder, const CopiedEntry& entry) {
    if (!StillHolds(folder, entry))
        return Removal::Changed;
    switch (entry.identity.kind) {
        case FileKind::Regular: {
            const UniqueFd file = OpenAsCopied(folder, entry);
            if (!file.valid())
                return Removal::Changed;
            return UnlinkIfStill(folder, entry.name, file.get(), entry.identity);
        }
        case FileKind::Folder: {
            const UniqueFd opened = OpenCopiedFolder(folder, entry);
            if (!opened.valid())
                return Removal::Changed;
            for (const CopiedEntry& child : entry.children)
                if (const Removal removed = RemoveChecked(opened.get(), child);
                    removed != Removal::Removed)
                    return removed;
            return UnlinkIfStill(folder, entry.name, opened.get(), entry.identity);
        }
        default:
            return UnlinkIfStill(folder, entry.name, -1, entry.identity);
    }
}

// The regular file `name` of the open folder `folder` was protected on the camera, or cannot be
// opened to tell.
bool IsProtectedEntry(int folder, const std::string& name) {
    const UniqueFd file = OpenEntry(folder, name);
    return !file.valid() || IsProtectedOnCamera(file.get());
}

// Entries of the open folder `folder` may be removed: write access to it, on a file system not
// mounted read-only (which the access test alone would not show to root).
bool IsDeletableFolder(int folder) {
    struct statvfs volume {};
    return faccessat(folder, ".", W_OK, AT_EACCESS) == 0 && fstatvfs(folder, &volume) == 0 &&
           (volume.f_flag & ST_RDONLY) == 0;
}

}  // namespace

bool IsDeletable(int folder, int item) {
    return IsDeletableFolder(folder) && !IsProtectedOnCamera(item);
}

UniqueFd OpenEntry(int folder, const std::string& name) {
    UniqueFd item(openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!item.valid())
        item = UniqueFd(openat(folder, name.c_str(), O_PATH | O_CLOEXEC | O_NOFOLLOW));
    return item;
}

Removal UnlinkIfStill(int folder, const std::string& name, int held, const FileIdentity& expected) {
    if (RemovalSeam().beforeUnlink != nullptr)
        RemovalSeam().beforeUnlink(folder, name.c_str());
    const int flags = expected.kind == FileKind::Folder ? AT_REMOVEDIR : 0;
    struct stat open {};
    if (held >= 0 && fstat(held, &open) != 0)
        return Removal::Changed;
    // Linux removes by name only, never an inode nor on a condition: what takes the name
    // between this fstatat and the unlinkat is removed in its place. Nothing else runs between
    // them, which keeps that window as narrow as the system allows.
    struct stat named {};
    if (fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
        return RemovalError();
    const FileIdentity now = IdentityOf(named);
    if (!now.Holds(expected) || (held >= 0 && !now.Holds(IdentityOf(open))))
        return Removal::Changed;
    return unlinkat(folder, name.c_str(), flags) == 0 ? Removal::Removed : RemovalError();
}

bool ReadFolderNames(int folder, std::vector<std::string>& names) {
    // fdopendir takes the descriptor it is given: a descriptor of its own, with its own offset.
    const int own = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0)
        return false;
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(fdopendir(own), closedir);
    if (listing == nullptr) {
        close(own);
        return false;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(listing.get());
        if (entry == nullptr)
            return errno == 0;
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
}

Removal RemoveCopied(int folder, const CopiedEntry& entry) {
    if (!HoldsAsCopied(folder, entry))
        return Removal::Changed;
    if (!MayRemoveAll(folder, entry))
        return Removal::Refused;
    return RemoveChecked(folder, entry);
}

bool RemoveFolderTree(int folder, const std::string& name) {
    const UniqueFd opened(openat(folder, name.c_str(), kFolderFlags));
    std::vector<std::string> names;
    if (!opened.valid() || !ReadFolderNames(opened.get(), names))
        return false;
    for (const std::string& child : names) {
        struct stat status {};
        if (fstatat(opened.get(), child.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        if (S_ISREG(status.st_mode) && IsProtectedEntry(opened.get(), child))
            return false;
        const bool removed = S_ISDIR(status.st_mode)
                                 ? RemoveFolderTree(opened.get(), child)
                                 : unlinkat(opened.get(), child.c_str(), 0) == 0;
        if (!removed)
            return false;
    }
    return unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0;
}

bool RemoveItemAt(const std::string& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0)
        return false;
    if (!S_ISDIR(status.st_mode))
        return unlink(path.c_str()) == 0;
    std::error_code error;
    std::filesystem::remove_all(path, error);
    return !error;
}
