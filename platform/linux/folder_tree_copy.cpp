// platform/linux/: the only place that calls the operating system.
#include "platform/linux/folder_tree_copy.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/linux/item_removal.h"
#include "platform/linux/leftover_temporaries.h"
#include "platform/linux/path_names.h"
#include "platform/linux/regular_file_copy.h"
#include "platform/linux/rename_no_replace.h"
#include "platform/linux/unique_fd.h"

namespace {

bool CopyEntry(const std::string& from, const std::string& to, CopyCheck check);

bool SyncFolder(const std::string& path) {
    const UniqueFd folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder.valid() && fsync(folder.get()) == 0;
}

// Less the umask, as mkdir gives it; FAT and exFAT modes say nothing about the card's folders.
constexpr mode_t kFolderMode = 0777;

// Calls `visit` with the name and type of each entry of the folder at `path` but "." and "..";
// false when the folder cannot be read through or `visit` answers false.
// O_NOATIME keeps the read-through of a finished copy from changing the times it was given;
// only the owner may ask for it, so others read the ordinary way.
DIR* OpenListing(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOATIME);
    if (fd < 0 && errno == EPERM)
        fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = fd < 0 ? nullptr : fdopendir(fd);
    if (listing == nullptr && fd >= 0)
        close(fd);
    return listing;
}

template <class Visit>
bool ForEachEntry(const std::string& path, Visit visit) {
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(OpenListing(path), closedir);
    if (folder == nullptr)
        return false;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(folder.get());
        if (entry == nullptr)
            return errno == 0;
        const std::string_view name = entry->d_name;
        if (name != "." && name != ".." && !visit(name, entry->d_type))
            return false;
    }
}

bool CopyContents(const std::string& from, const std::string& to, CopyCheck check) {
    return ForEachEntry(from, [&](std::string_view name, unsigned char) {
        std::string child(1, '/');
        child += name;  // built in place: "/" + string trips a false g++ 12 -Wrestrict at -O3
        return CopyEntry(from + child, to + child, check);
    });
}

// A folder's entries by name, sorted, each marked true when it is a folder (a link is not).
using Listing = std::vector<std::pair<std::string, bool>>;

// Some file systems give no entry types: they are examined instead.
bool IsFolderEntry(const std::string& folder, std::string_view name, unsigned char type) {
    if (type != DT_UNKNOWN)
        return type == DT_DIR;
    struct stat status {};
    return lstat((folder + "/" + std::string(name)).c_str(), &status) == 0 &&
           S_ISDIR(status.st_mode);
}

bool ReadListing(const std::string& path, Listing& listing) {
    const bool read = ForEachEntry(path, [&](std::string_view name, unsigned char type) {
        listing.emplace_back(name, IsFolderEntry(path, name, type));
        return true;
    });
    std::sort(listing.begin(), listing.end());
    return read;
}

// True when the copy `to` holds, at every depth, the entries that `from` holds now. Entries
// that appeared where the copy had already passed are in no copy; the source, which may be
// removed next, must not be taken for copied.
bool HoldsTheSameEntries(const std::string& from, const std::string& to) {
    Listing source;
    Listing copy;
    if (!ReadListing(from, source) || !ReadListing(to, copy) || source != copy)
        return false;
    for (const auto& [name, isFolder] : source)
        if (isFolder && !HoldsTheSameEntries(from + "/" + name, to + "/" + name))
            return false;
    return true;
}

// Fills the existing folder `to` from `from`, then gives it `from`'s times and syncs it.
bool FillFolder(const std::string& from, const struct stat& status, const std::string& to,
                CopyCheck check) {
    const timespec times[2] = {status.st_atim, status.st_mtim};
    return CopyContents(from, to, check) && utimensat(AT_FDCWD, to.c_str(), times, 0) == 0 &&
           SyncFolder(to);
}

bool CopyLink(const std::string& from, const std::string& to) {
    std::error_code error;
    const auto target = std::filesystem::read_symlink(from, error);
    if (error)
        return false;
    std::filesystem::create_symlink(target, to, error);
    return !error;
}

bool CopyEntry(const std::string& from, const std::string& to, CopyCheck check) {
    struct stat status {};
    if (lstat(from.c_str(), &status) != 0)
        return false;
    if (S_ISDIR(status.st_mode))
        return mkdir(to.c_str(), kFolderMode) == 0 && FillFolder(from, status, to, check);
    if (S_ISLNK(status.st_mode))
        return CopyLink(from, to);
    // FillFolder syncs the folder once it is full, which makes every name in it durable.
    return CopyRegularFile(from, to, check, NameSync::ByCaller);
}

}  // namespace

bool CopyFolderTree(const std::string& source, const std::string& destination, CopyCheck check) {
    struct stat status {};
    const std::string parentPath = ParentFolder(destination);
    const std::string name = LastComponent(destination);
    const UniqueFd parent(open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (stat(source.c_str(), &status) != 0 || !parent.valid() || name.empty())
        return false;
    const std::string temporary = CreateUnderHiddenName(
        [&](const char* name) { return mkdirat(parent.get(), name, kFolderMode) == 0; });
    if (temporary.empty())
        return false;
    const std::string temporaryPath = parentPath + "/" + temporary;
    // Locked while it is filled, so that a later copy into the folder leaves it alone.
    const UniqueFd inUse = OpenLockedTemporaryFolder(parent.get(), temporary.c_str());
    if (!inUse.valid() || !FillFolder(source, status, temporaryPath, check) ||
        !HoldsTheSameEntries(source, temporaryPath) ||
        !RenameWithoutReplacing(parent.get(), temporary.c_str(), name.c_str(), true)) {
        RemoveItemAt(temporaryPath);
        return false;
    }
    if (fsync(parent.get()) == 0)
        return true;
    RemoveItemAt(destination);  // the name may not survive a crash
    return false;
}
