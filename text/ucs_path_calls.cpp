#include "text/ucs_path_calls.h"

#include <cerrno>
#include <vector>

#include "platform/path_calls.h"
#include "text/transcode.h"
#include "text/ucs_primitives.h"

namespace {

// On Linux a path's file-system form is its UTF-8 bytes: measure, allocate, convert, call, free.
template <class SystemCall>
int CallWithUtf8Path(const unsigned short* path, SystemCall call) {
    const auto bytes = static_cast<unsigned int>(ptucslen(path) * 2);
    const unsigned int size = UTF16HostEndianToUTF8(path, bytes, nullptr);
    int result;
    int error;
    {
        std::vector<unsigned char> utf8(size);
        UTF16HostEndianToUTF8(path, bytes, utf8.data());
        result = call(reinterpret_cast<const char*>(utf8.data()));
        error = errno;
    }
    // Freeing the buffer must not disturb what the caller reads from errno.
    errno = error;
    return result;
}

PathCalls& System() {
    return Service<PathCalls>::Get();
}

}  // namespace

bool ptucsaccess(const unsigned short* path, int mode) {
    return CallWithUtf8Path(path,
                            [mode](const char* utf8) { return System().Access(utf8, mode); }) != 0;
}

int ptucsopen(const unsigned short* path, int flags, int mode) {
    return CallWithUtf8Path(
        path, [flags, mode](const char* utf8) { return System().Open(utf8, flags, mode); });
}

int ptucsunlink(unsigned short* path) {
    return CallWithUtf8Path(path, [](const char* utf8) { return System().Unlink(utf8); });
}
