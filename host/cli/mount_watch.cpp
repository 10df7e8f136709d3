/*
 * Gives the caller a descriptor to poll for mount table changes: libmount's kernel monitor or,
 * when USBSOURCE_SYSROOT is set, an inotify watch on a folder under that root. A null monitor_
 * marks the inotify case, and both the destructor and Drain choose by it. Drain is to be called
 * once the descriptor is readable, or the next poll returns at once.
 */
#include "host/cli/mount_watch.h"

#include <fmt/format.h>
#include <libmount.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

std::unique_ptr<MountWatch> MountWatch::Open(std::string& error) {
    if (const char* root = secure_getenv("USBSOURCE_SYSROOT"); root != nullptr && *root != '\0') {
        // The whole folder: a table replaced by a rename is seen as well as one rewritten.
        // Only finished writes count, so a table caught half written is never read as empty.
        const std::filesystem::path folder = std::filesystem::path(root) / "proc/self";
        // Non-blocking, because Drain reads until nothing is left and would otherwise hang on its
        // last read.
        const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd < 0 || inotify_add_watch(fd, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
            // The message is made before close(), which may overwrite errno.
            error = fmt::format("cannot watch {}: {}", folder.string(), std::strerror(errno));
            if (fd >= 0)
                close(fd);
            return nullptr;
        }
        return std::unique_ptr<MountWatch>(new MountWatch(nullptr, fd));
    }
    libmnt_monitor* monitor = mnt_new_monitor();
    const int fd = monitor != nullptr && mnt_monitor_enable_kernel(monitor, 1) == 0
                       ? mnt_monitor_get_fd(monitor)
                       : -1;
    if (fd < 0) {
        error = "cannot watch the mount table";
        // The monitor owns its descriptor, so releasing it is enough here; libmount accepts a null
        // monitor.
        mnt_unref_monitor(monitor);
        return nullptr;
    }
    return std::unique_ptr<MountWatch>(new MountWatch(monitor, fd));
}

MountWatch::~MountWatch() {
    if (monitor_ != nullptr)
        mnt_unref_monitor(monitor_);  // closes its descriptor
    else
        close(fd_);
}

void MountWatch::Drain() {
    if (monitor_ != nullptr) {
        const char* file = nullptr;
        int type = 0;
        // What changed is discarded: only the fact of a change matters to the caller.
        while (mnt_monitor_next_change(monitor_, &file, &type) == 0) {
        }
        return;
    }
    alignas(inotify_event) char events[4096];
    while (read(fd_, events, sizeof events) > 0) {
    }
}
