// A FUSE file system that serves one file, "disk", which behaves like a stick that claims more
// capacity than it has: writes beyond its real capacity are acknowledged and dropped, and
// reads there give zeros. A loop device over it makes a block device that loses data, with
// nothing in between that caches it (direct_io).
// Usage: lossy_disk MOUNT_POINT CLAIMED_MIB REAL_MIB
#define FUSE_USE_VERSION 26
#include <errno.h>
#include <fuse.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr const char* kDiskPath = "/disk";

struct Disk {
    uint64_t claimed = 0;
    std::vector<char> kept;  // the real capacity
};

Disk g_disk;

int GetAttributes(const char* path, struct stat* status) {
    *status = {};
    if (strcmp(path, "/") == 0) {
        status->st_mode = S_IFDIR | 0755;
        status->st_nlink = 2;
        return 0;
    }
    if (strcmp(path, kDiskPath) != 0)
        return -ENOENT;
    status->st_mode = S_IFREG | 0600;
    status->st_nlink = 1;
    status->st_size = static_cast<off_t>(g_disk.claimed);
    return 0;
}

int ReadFolder(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*) {
    if (strcmp(path, "/") != 0)
        return -ENOENT;
    fill(buffer, ".", nullptr, 0);
    fill(buffer, "..", nullptr, 0);
    fill(buffer, kDiskPath + 1, nullptr, 0);
    return 0;
}

int Open(const char* path, fuse_file_info* info) {
    if (strcmp(path, kDiskPath) != 0)
        return -ENOENT;
    info->direct_io = 1;
    return 0;
}

// The part of [offset, offset + size) that the real capacity holds.
size_t KeptPart(off_t offset, size_t size) {
    const auto kept = static_cast<uint64_t>(g_disk.kept.size());
    const auto start = static_cast<uint64_t>(offset);
    return start >= kept ? 0 : static_cast<size_t>(std::min<uint64_t>(size, kept - start));
}

int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info*) {
    const auto start = static_cast<uint64_t>(offset);
    if (start >= g_disk.claimed)
        return 0;
    size = static_cast<size_t>(std::min<uint64_t>(size, g_disk.claimed - start));
    const size_t kept = KeptPart(offset, size);
    memcpy(buffer, g_disk.kept.data() + start, kept);
    memset(buffer + kept, 0, size - kept);
    return static_cast<int>(size);
}

int Write(const char*, const char* data, size_t size, off_t offset, fuse_file_info*) {
    if (static_cast<uint64_t>(offset) + size > g_disk.claimed)
        return -ENOSPC;
    memcpy(g_disk.kept.data() + offset, data, KeptPart(offset, size));
    return static_cast<int>(size);  // all of it, as the stick claims
}

int Sync(const char*, int, fuse_file_info*) {
    return 0;
}

int Truncate(const char*, off_t) {
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    g_disk.claimed = std::stoull(argv[2]) << 20;
    g_disk.kept.assign(std::stoull(argv[3]) << 20, 0);
    fuse_operations operations{};
    operations.getattr = GetAttributes;
    operations.readdir = ReadFolder;
    operations.open = Open;
    operations.read = Read;
    operations.write = Write;
    operations.fsync = Sync;
    operations.truncate = Truncate;
    // Single-threaded; daemonizes once mounted, so the caller may use the mount at once.
    char direct[] = "-odirect_io";
    char single[] = "-s";
    char* arguments[] = {argv[0], argv[1], direct, single, nullptr};
    return fuse_main(4, arguments, &operations, nullptr);
}
