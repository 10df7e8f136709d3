/*
 * Makes the random token as hex text and compares tokens without stopping at the first difference.
 */
#include "host/serve/serve_token.h"

#include <fmt/format.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>

std::optional<std::string> NewToken() {
    std::array<uint8_t, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // May deliver fewer bytes than asked for, so the loop continues behind those already
        // filled.
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        filled += static_cast<std::size_t>(got);
    }
    std::string token;
    // Two digits each, with a leading zero: byte 10 becomes "0a".
    for (const uint8_t byte : bytes) token += fmt::format("{:02x}", byte);
    return token;
}

bool TokensEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    // Differences are gathered over the full length instead of returning at the first one.
    for (std::size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}
