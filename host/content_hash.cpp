/*
 * Streams a file through XXH3 in 1 MiB pieces, so memory use does not grow with file size, and
 * formats the 64-bit result as text.
 */
#include "host/content_hash.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>
#include <xxhash.h>

#include <memory>
#include <vector>

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 20;

struct StateFree {
    void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
};

}  // namespace

std::optional<uint64_t> HashFile(const std::filesystem::path& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    std::unique_ptr<XXH3_state_t, StateFree> state(XXH3_createState());
    std::vector<char> buffer(kChunk);
    bool ok = state && XXH3_64bits_reset(state.get()) == XXH_OK;
    while (ok) {
        const ssize_t got = read(fd, buffer.data(), buffer.size());
        // A signal interrupted the read before any byte arrived; trying again loses nothing.
        if (got < 0 && errno == EINTR)
            continue;
        // Zero marks the end of the file and keeps ok true; a read error clears it, so no partial
        // hash is returned.
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        ok =
            XXH3_64bits_update(state.get(), buffer.data(), static_cast<std::size_t>(got)) == XXH_OK;
    }
    close(fd);
    if (!ok)
        return std::nullopt;
    return XXH3_64bits_digest(state.get());
}

std::string HashText(uint64_t hash) {
    return fmt::format("{:016x}", hash);
}
