#include "tests/support/path_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The deepest folder on the way to `path` that exists: whatever appears next appears in it.
fs::path DeepestExisting(const fs::path& path) {
    std::error_code error;
    fs::path folder = path.parent_path();
    while (folder.has_relative_path() && !fs::is_directory(folder, error))
        folder = folder.parent_path();
    return folder;
}

}  // namespace

bool WaitUntilExists(const fs::path& path, std::chrono::milliseconds patience) {
    std::error_code error;
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0)
        return fs::exists(path, error);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    bool there = false;
    for (;;) {
        inotify_add_watch(watch, DeepestExisting(path).c_str(),
                          IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE);
        // Looked at once the watch is set: an arrival in between is not missed.
        there = fs::exists(path, error);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{watch, POLLIN, 0};
        if (there || left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            break;
        char events[4096];
        while (read(watch, events, sizeof events) > 0) {
        }
    }
    close(watch);
    return there;
}
