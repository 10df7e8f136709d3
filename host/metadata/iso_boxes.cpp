/*
 * Walks the length-prefixed boxes of an ISO media file in memory and reads creation time and
 * duration from its movie header. IsoBoxAt decodes one box and clips its body to the bytes at
 * hand; FindIsoBox steps from box to box with it. MovieHeader applies that search twice, first to
 * the file and then inside the movie box. The returned types and bodies are views, so the caller's
 * bytes must outlive them.
 */
#include "host/metadata/iso_boxes.h"

#include <cstring>

namespace {

constexpr int kMaxBoxes = 64;
// Seconds from 1904-01-01, where MP4 and MOV times count from, to 1970-01-01.
constexpr uint64_t kMovieEpochOffset = 2082844800;

uint64_t Big(const unsigned char* bytes, int count) {
    uint64_t value = 0;
    // Big-endian: bytes 00 00 01 00 give 256. A count above 8 would push the first bytes out of
    // the result.
    for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
    return value;
}

}  // namespace

std::optional<IsoBox> IsoBoxAt(std::span<const unsigned char> bytes, uint64_t offset) {
    // Compared by subtraction, after the offset test, because `offset + 8` could wrap for a huge
    // offset.
    if (offset > bytes.size() || bytes.size() - offset < 8)
        return std::nullopt;
    const unsigned char* header = bytes.data() + offset;
    IsoBox box;
    box.offset = offset;
    box.type = std::string_view(reinterpret_cast<const char*>(header) + 4, 4);
    box.size = Big(header, 4);
    uint64_t headerSize = 8;
    // A size of 1 means the real size follows the type in 64 bits, making the header 16 bytes
    // long.
    if (box.size == 1) {
        if (bytes.size() - offset < 16)
            return std::nullopt;
        box.size = Big(header + 8, 8);
        headerSize = 16;
    } else if (box.size == 0) {
        box.size = bytes.size() - offset;  // to the end
    }
    // A smaller size would make the body length below wrap around, and a size near zero would keep
    // FindIsoBox from moving forward.
    if (box.size < headerSize)
        return std::nullopt;
    const uint64_t available = bytes.size() - offset;
    box.body = bytes.subspan(offset + headerSize, std::min(box.size, available) - headerSize);
    return box;
}

std::optional<IsoBox> FindIsoBox(std::span<const unsigned char> bytes, std::string_view type) {
    uint64_t offset = 0;
    for (int i = 0; i < kMaxBoxes; ++i) {
        const auto box = IsoBoxAt(bytes, offset);
        if (!box)
            return std::nullopt;
        if (box->type == type)
            return box;
        // The next box would start beyond the data. Stopping here also keeps the addition below
        // from overflowing. A matching box is returned before this test, so it may be cut short.
        if (box->size > bytes.size() - offset)
            return std::nullopt;
        offset += box->size;
    }
    return std::nullopt;
}

bool IsIsoMedia(std::span<const unsigned char> bytes) {
    return bytes.size() >= 12 && std::memcmp(bytes.data() + 4, "ftyp", 4) == 0;
}

namespace {

std::optional<std::span<const unsigned char>> MovieHeader(std::span<const unsigned char> bytes) {
    const auto movie = FindIsoBox(bytes, "moov");
    if (!movie)
        return std::nullopt;
    const auto header = FindIsoBox(movie->body, "mvhd");
    if (!header)
        return std::nullopt;
    return header->body;
}

}  // namespace

std::optional<int64_t> MovieCreationTime(std::span<const unsigned char> bytes) {
    const auto header = MovieHeader(bytes);
    // Twelve bytes cover version and flags (4) plus a creation time of either width (up to 8).
    if (!header || header->size() < 12)
        return std::nullopt;
    // Version 1 keeps its times in 64 bits, version 0 in 32, after version and flags.
    const std::span<const unsigned char> body = *header;
    const uint64_t created = body[0] == 1 ? Big(body.data() + 4, 8) : Big(body.data() + 4, 4);
    // The first test drops an unset 0 and keeps the subtraction from wrapping; the second drops
    // absurdly late times. 2082844800 + 60 would return 60.
    if (created <= kMovieEpochOffset || created - kMovieEpochOffset > (uint64_t{1} << 40))
        return std::nullopt;
    return static_cast<int64_t>(created - kMovieEpochOffset);
}

std::optional<double> MovieDuration(std::span<const unsigned char> bytes) {
    const auto header = MovieHeader(bytes);
    if (!header || header->empty())
        return std::nullopt;
    // Version and flags, two times, the time scale, then the duration in the times' width.
    const bool wide = (*header)[0] == 1;
    // The scale follows version and flags and two times: 4 + 8 + 8 = 20 in the wide form, 4 + 4 +
    // 4 = 12 in the narrow one.
    const std::size_t scaleAt = wide ? 20 : 12;
    const int width = wide ? 8 : 4;
    if (header->size() < scaleAt + 4 + width)
        return std::nullopt;
    const uint64_t scale = Big(header->data() + scaleAt, 4);
    const uint64_t duration = Big(header->data() + scaleAt + 4, width);
    const uint64_t unknown = wide ? ~uint64_t{0} : 0xffffffffu;
    if (scale == 0 || duration == unknown)
        return std::nullopt;
    // The duration counts units of 1/scale second: 1500 at a scale of 600 is 2.5 seconds.
    return static_cast<double>(duration) / static_cast<double>(scale);
}
