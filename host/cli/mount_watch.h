// Wakes when the mount table changes: libmount's monitor of the kernel's table or, with a
// fixture system root (USBSOURCE_SYSROOT), the writes of that root's mount table file.
#pragma once

#include <memory>
#include <string>

struct libmnt_monitor;

class MountWatch {
  public:
    // nullptr with `error` set when nothing can be watched.
    static std::unique_ptr<MountWatch> Open(std::string& error);
    ~MountWatch();
    MountWatch(const MountWatch&) = delete;
    MountWatch& operator=(const MountWatch&) = delete;

    // Readable when the table changed; Drain() then clears it.
    int fd() const { return fd_; }
    void Drain();

  private:
    MountWatch(libmnt_monitor* monitor, int fd) : monitor_(monitor), fd_(fd) {}

    libmnt_monitor* monitor_;  // null for a fixture root, watched by inotify on fd_
    int fd_;
};
