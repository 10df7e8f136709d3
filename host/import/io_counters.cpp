/*
 * Samples how many bytes have been written by parsing one counter out of a small proc text file,
 * with nullopt for a step that fails.
 */
#include "host/import/io_counters.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <string_view>

std::optional<uint64_t> ReadWrittenBytes(pid_t thread) {
    // Read with plain calls: a stream would allocate on every sample of the progress thread.
    char path[64] = "/proc/self/io";
    if (thread > 0)
        std::snprintf(path, sizeof path, "/proc/self/task/%d/io", static_cast<int>(thread));
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char buffer[512];
    const ssize_t got = read(fd, buffer, sizeof buffer - 1);
    close(fd);
    if (got <= 0)
        return std::nullopt;
    const std::string_view text(buffer, static_cast<std::size_t>(got));
    // Parsing starts right behind the key and stops at the first non-digit: "wchar: 4096" and a
    // newline give 4096, so the buffer needs no terminating zero.
    constexpr std::string_view kKey = "wchar: ";
    const std::size_t at = text.find(kKey);
    if (at == std::string_view::npos)
        return std::nullopt;
    uint64_t value = 0;
    const char* begin = text.data() + at + kKey.size();
    if (std::from_chars(begin, text.data() + text.size(), value).ec != std::errc())
        return std::nullopt;
    return value;
}
