// One import at a time in a destination root (DEST_DIR or a backup folder): a lock file in
// the root's .usbsource folder, held with flock for the whole run. Two runs that share a
// backup folder would otherwise each see the other's half-made names and decide on them.
#pragma once

#include <functional>
#include <string>
#include <vector>

class DestinationLocks {
  public:
    // What taking the locks tells and asks.
    struct Wait {
        // Another process holds `folder`: this one now waits for it.
        std::function<void(const std::string& folder)> waiting = [](const std::string&) {};
        // `folder` is not locked, for `cause` (a file system without locks); the run goes on.
        std::function<void(const std::string& folder, const std::string& cause)> unlocked =
            [](const std::string&, const std::string&) {};
        // Asked while waiting: true gives up.
        std::function<bool()> stop = [] { return false; };
    };

    DestinationLocks() = default;
    ~DestinationLocks();  // releases every lock held
    DestinationLocks(const DestinationLocks&) = delete;
    DestinationLocks& operator=(const DestinationLocks&) = delete;

    // Locks every root, in the order of their device and inode so that two runs never hold
    // one each while waiting for the other; a root reached by two paths is locked once.
    // False, with nothing held, when `wait.stop` ended a wait.
    bool Take(const std::vector<std::string>& roots, const Wait& wait);
    void Release();
    // Whether another run held one of the roots: what was planned before may have changed.
    bool waited() const { return waited_; }

    // Takes the place of flock, for tests of file systems without locks.
    using LockCall = int (*)(int fd, int operation);
    void SetLockCall(LockCall call) { lock_ = call; }

  private:
    // False when `wait.stop` ended the wait; the descriptor is closed then.
    bool LockOne(int fd, const std::string& root, const Wait& wait);

    std::vector<int> held_;
    bool waited_ = false;
    LockCall lock_ = nullptr;  // flock
};
