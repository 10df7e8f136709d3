#include "platform/linux/tree_copy.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/checked_removal.h"
#include "platform/linux/data_copy.h"
#include "platform/linux/resolve_beneath.h"
#include "platform/linux/staged_file.h"
#include "platform/linux/test_seams.h"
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

// One regular file.

namespace {

// FAT and exFAT drivers show every file as executable: a copy is data, whatever the card says.
constexpr mode_t kFileMode = 0666;

// A source that shrank, grew, was written to or failed while it was copied does not count as
// copied.
bool SourceStayedWhole(int fd, const struct stat& start, uint64_t copied) {
    struct stat now {};
    return fstat(fd, &now) == 0 && IdentityOf(now).Unchanged(IdentityOf(start)) &&
           copied == static_cast<uint64_t>(start.st_size);
}

bool KeepTimes(int fd, const struct stat& source) {
    const timespec times[2] = {source.st_atim, source.st_mtim};
    return futimens(fd, times) == 0;
}

// Reads the synced copy back past the page caches, which would only echo what was written.
bool ReadBackMatches(const CopyEnds& ends, uint64_t expectedHash, uint64_t expectedLength,
                     ReadBack* depthWanted) {
    if (fsync(ends.to) != 0)
        return false;
    ReportCopyStage(CopyStage::Durable, ends.source, ends.to, expectedLength);
    ReadBack readBack;
    if (!ReadBackFromMedium(ends.to, readBack))
        return false;
    if (depthWanted != nullptr)
        *depthWanted = readBack;
    if (readBack.hash == expectedHash && readBack.length == expectedLength)
        return true;
    errno = EIO;  // the medium does not hold what was written
    return false;
}

}  // namespace

bool CopyRegularFile(const SourceFile& source, const std::string& destination, CopyCheck check,
                     NameSync nameSync) {
    // The source was opened with O_NONBLOCK, which kept a FIFO from blocking the open; it is
    // dropped again for the file.
    struct stat& status = source.started;
    const UniqueFd& from = source.fd;
    if (fstat(from.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        fcntl(from.get(), F_SETFL, 0) != 0)
        return false;
    const auto size = static_cast<uint64_t>(status.st_size);
    ReportCopyStage(CopyStage::SourceMeasured, source.label, -1, 0);

    StagedFile copy;
    if (!copy.Open(destination, kFileMode))
        return false;
    const CopyEnds ends{from.get(), copy.fd(), source.label};
    uint64_t copied = 0;
    if (check == CopyCheck::VerifiedOnMedium) {
        uint64_t& hash = source.hash;
        if (!CopyDataHashed(ends, size, copied, hash) ||
            !SourceStayedWhole(from.get(), status, copied) ||
            !ReadBackMatches(ends, hash, size, source.readBack))
            return false;
    } else if (!CopyData(ends, size, copied) || !SourceStayedWhole(from.get(), status, copied)) {
        return false;
    }
    // After the read-back, which may have touched the access time.
    return KeepTimes(copy.fd(), status) && copy.Commit(nameSync);
}

// The page cache of the block device behind a FUSE file, dropped for the read-back.

namespace {

// The kernel's name of block device `device` ("sdb1"), from its sysfs uevent file; empty when
// it has none.
std::string DeviceName(dev_t device) {
    const std::string path = "/sys/dev/block/" + std::to_string(major(device)) + ":" +
                             std::to_string(minor(device)) + "/uevent";
    const UniqueFd file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    char text[4096];
    const ssize_t got = file.valid() ? read(file.get(), text, sizeof text) : -1;
    if (got <= 0)
        return {};
    const std::string_view uevent(text, static_cast<size_t>(got));
    constexpr std::string_view kKey = "DEVNAME=";
    const size_t start = uevent.starts_with(kKey) ? 0 : uevent.find("\n" + std::string(kKey));
    if (start == std::string_view::npos)
        return {};
    const size_t value = uevent.find(kKey, start) + kKey.size();
    const std::string_view name = uevent.substr(value, uevent.find('\n', value) - value);
    // A name, or a path below /dev ("mapper/x"), never one that climbs out of it.
    if (name.empty() || name.find("..") != std::string_view::npos)
        return {};
    return std::string(name);
}

// The block device that backs the FUSE file `fd`, opened for reading; invalid for any other.
UniqueFd OpenBackingDevice(int fd) {
    struct statfs volume {};
    struct stat file {};
    // fuseblk binds its super block to the device, so files carry the device's number; a
    // FUSE mount without a device has an anonymous one (major 0).
    if (fstatfs(fd, &volume) != 0 || volume.f_type != FUSE_SUPER_MAGIC || fstat(fd, &file) != 0 ||
        major(file.st_dev) == 0)
        return UniqueFd();
    const std::string name = DeviceName(file.st_dev);
    if (name.empty())
        return UniqueFd();
    UniqueFd device(open(("/dev/" + name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat node {};
    if (!device.valid() || fstat(device.get(), &node) != 0 || !S_ISBLK(node.st_mode) ||
        node.st_rdev != file.st_dev)
        return UniqueFd();
    return device;
}

}  // namespace

bool DropBackingDeviceCache(int fd) {
    const UniqueFd device = OpenBackingDevice(fd);
    if (!device.valid())
        return false;
    if (!CopySeam().refuseDeviceFlush && ioctl(device.get(), BLKFLSBUF, 0) == 0)
        return true;
    // Drops clean pages only: the driver's fsync has already written the copy back.
    return posix_fadvise(device.get(), 0, 0, POSIX_FADV_DONTNEED) == 0;
}

// The read-back past the caches.

namespace {

// Network clients keep a cache of their own that only O_DIRECT bypasses.
bool OnNetworkFileSystem(const struct statfs& volume) {
    constexpr long kSmb2 = static_cast<long>(0xfe534d42);
    constexpr long kCifs = static_cast<long>(0xff534d42);
    constexpr long kNineP = 0x01021997;
    constexpr long kCeph = 0x00c36400;
    const long type = static_cast<long>(volume.f_type);
    return type == NFS_SUPER_MAGIC || type == SMB_SUPER_MAGIC || type == kSmb2 || type == kCifs ||
           type == kNineP || type == kCeph;
}

// Hashes the file anew through O_DIRECT, whose reads want an aligned buffer.
bool HashDirect(int fd, ReadBack& readBack) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const UniqueFd direct(open(path.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC));
    return direct.valid() && HashFileAligned(direct.get(), readBack.hash, readBack.length);
}

}  // namespace

bool ReadBackReachesMedium(int fd) {
    struct statfs volume {};
    if (fstatfs(fd, &volume) != 0 || OnNetworkFileSystem(volume))
        return false;
    return volume.f_type != FUSE_SUPER_MAGIC || OpenBackingDevice(fd).valid();
}

bool ReadBackFromMedium(int fd, ReadBack& readBack) {
    struct statfs volume {};
    if (fsync(fd) != 0 || fstatfs(fd, &volume) != 0)
        return false;
    readBack.depth = ReadBackDepth::Medium;
    if (OnNetworkFileSystem(volume)) {
        if (HashDirect(fd, readBack))
            return true;
        readBack.depth = ReadBackDepth::Cache;
        return HashFile(fd, readBack.hash, readBack.length);
    }
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    if (volume.f_type == FUSE_SUPER_MAGIC && !DropBackingDeviceCache(fd))
        readBack.depth = ReadBackDepth::Cache;
    return HashFile(fd, readBack.hash, readBack.length);
}
