/*
 * Passes three path calls straight to the C library, with its result and errno untouched, through
 * one object shared by the whole process.
 */
#include <fcntl.h>
#include <unistd.h>

#include "platform/path_calls.h"

namespace {

class LinuxPathCalls final : public PathCalls {
  public:
    int Access(const char* path, int mode) override { return ::access(path, mode); }
    int Open(const char* path, int flags, int mode) override {
        // `mode` matters only when `flags` can create a file.
        return ::open(path, flags, static_cast<mode_t>(mode));
    }
    int Unlink(const char* path) override { return ::unlink(path); }
};

}  // namespace

template <>
PathCalls& Service<PathCalls>::System() {
    static LinuxPathCalls calls;
    return calls;
}
