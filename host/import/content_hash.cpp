/*
 * Hashes a file, given by path or open descriptor, and formats the hash as text.
 */
#include "host/import/content_hash.h"

#include <fcntl.h>
#include <fmt/format.h>

#include "platform/linux/data_copy.h"
#include "platform/linux/unique_fd.h"

std::optional<uint64_t> HashOpenFile(int fd) {
    uint64_t hash = 0;
    uint64_t length = 0;
    if (!::HashFile(fd, hash, length))
        return std::nullopt;
    return hash;
}

std::optional<uint64_t> HashFile(const std::filesystem::path& path) {
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; O_NOFOLLOW refuses a
    // final symbolic link.
    const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.valid())
        return std::nullopt;
    return HashOpenFile(fd.get());
}

std::string HashText(uint64_t hash) {
    return fmt::format("{:016x}", hash);
}
