#include "host/import/destination_lock.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <tuple>

#include "host/import/destination_folder.h"

namespace fs = std::filesystem;

namespace {

// How often a waiting run tries again, and asks whether to give up.
constexpr auto kRetry = std::chrono::milliseconds(100);

struct Root {
    std::string folder;
    dev_t device = 0;
    ino_t inode = 0;
};

std::string Plain(int error) {
    std::string text = std::strerror(error);
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// The root's lock file opened (created when missing), or -1 with `error` and its `cause`.
// Read access is enough for flock, so runs of other users who may read the file share it.
int OpenLockFile(const std::string& folder, int& error, std::string& cause) {
    const fs::path host = HostFolder(folder);
    std::vector<fs::path> created;
    if (const std::error_code made = CreateFolders(host, created)) {
        error = made.value();
        cause = fmt::format("cannot create {}: {}", host.string(), Plain(error));
        return -1;
    }
    const fs::path path = host / "import.lock";
    const int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    error = errno;
    if (fd < 0)
        cause = fmt::format("cannot open {}: {}", path.string(), Plain(error));
    return fd;
}

// ENOTSUP is EOPNOTSUPP on Linux.
bool NoLocksHere(int error) {
    return error == ENOLCK || error == EOPNOTSUPP;
}

}  // namespace

DestinationLocks::~DestinationLocks() {
    Release();
}

void DestinationLocks::Release() {
    for (const int fd : held_) close(fd);  // closing the last descriptor ends its flock
    held_.clear();
}

bool DestinationLocks::Take(const std::vector<std::string>& roots, const Wait& wait) {
    std::vector<Root> order;
    for (const auto& folder : roots) {
        struct stat status {};
        if (stat(folder.c_str(), &status) == 0)
            order.push_back({folder, status.st_dev, status.st_ino});
        else
            wait.unlocked(folder, fmt::format("cannot examine it: {}", Plain(errno)));
    }
    const auto key = [](const Root& root) { return std::tie(root.device, root.inode); };
    std::stable_sort(order.begin(), order.end(),
                     [&](const Root& a, const Root& b) { return key(a) < key(b); });
    for (std::size_t i = 0; i < order.size(); ++i) {
        // Two paths of one folder: a second flock of it from here would wait for itself.
        if (i > 0 && key(order[i - 1]) == key(order[i]))
            continue;
        // Opened only in its turn: a run that waits has made nothing in the roots after.
        int error = 0;
        std::string cause;
        const int fd = OpenLockFile(order[i].folder, error, cause);
        if (fd < 0) {
            // Nothing can change on a read-only file system: nothing to guard there.
            if (error != EROFS)
                wait.unlocked(order[i].folder, cause);
            continue;
        }
        if (!LockOne(fd, order[i].folder, wait)) {
            Release();
            return false;
        }
    }
    return true;
}

bool DestinationLocks::LockOne(int fd, const std::string& root, const Wait& wait) {
    const LockCall call = lock_ != nullptr ? lock_ : flock;
    bool told = false;
    for (;;) {
        if (call(fd, LOCK_EX | LOCK_NB) == 0) {
            held_.push_back(fd);
            return true;
        }
        const int error = errno;
        if (error != EWOULDBLOCK && error != EINTR) {
            close(fd);
            wait.unlocked(root, NoLocksHere(error) ? "the file system has none" : Plain(error));
            return true;
        }
        if (error == EWOULDBLOCK && !told) {
            told = true;
            waited_ = true;
            wait.waiting(root);
        }
        if (wait.stop()) {
            close(fd);
            return false;
        }
        // flock alone cannot be woken by a Ctrl-C, which restarts it: the wait is a sequence
        // of tries.
        std::this_thread::sleep_for(kRetry);
    }
}
