// The top-level boxes of an ISO base media file (MP4, MOV, CR3, HEIC) held in memory, and the
// creation time in its movie header. Every size is checked against the bytes at hand.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

struct IsoBox {
    std::string_view type;
    uint64_t offset = 0;                  // of the header
    uint64_t size = 0;                    // header included, as the file says
    std::span<const unsigned char> body;  // as far as the bytes at hand reach
};

// The box at `offset`; nullopt when no whole header is there or its size is impossible.
std::optional<IsoBox> IsoBoxAt(std::span<const unsigned char> bytes, uint64_t offset);

// The first box of `type` among the boxes of `bytes`, looking at no more than 64 of them.
std::optional<IsoBox> FindIsoBox(std::span<const unsigned char> bytes, std::string_view type);

bool IsIsoMedia(std::span<const unsigned char> bytes);

// Seconds since 1970 from the movie header; nullopt when absent, unset or before 1970.
std::optional<int64_t> MovieCreationTime(std::span<const unsigned char> bytes);

// How long the movie plays, in seconds, from its movie header; nullopt when absent, without a
// time scale, or unknown (all ones).
std::optional<double> MovieDuration(std::span<const unsigned char> bytes);
