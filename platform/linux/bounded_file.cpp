// platform/linux/: the only place that calls the operating system.
#include "platform/linux/bounded_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/linux/unique_fd.h"

std::optional<std::string> ReadBoundedFile(const std::filesystem::path& path, size_t limit) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (!fd.valid() || fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    std::string content;
    constexpr size_t kChunk = 64 * 1024;
    for (;;) {
        // One byte past the limit tells a file of exactly `limit` bytes from a longer one.
        const size_t room = std::min(kChunk, limit + 1 - content.size());
        const size_t used = content.size();
        content.resize(used + room);
        const ssize_t got = read(fd.get(), content.data() + used, room);
        if (got < 0 && errno == EINTR) {
            content.resize(used);
            continue;
        }
        if (got < 0)
            return std::nullopt;
        content.resize(used + static_cast<size_t>(got));
        if (got == 0)
            return content;
        if (content.size() > limit)
            return std::nullopt;
    }
}
