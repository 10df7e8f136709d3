// An independent check of well-formed UTF-8 and UTF-16, written from the table of valid byte
// sequences rather than from the transcoders' own steps, so the two cannot share a mistake.
#pragma once

#include <cstddef>
#include <vector>

namespace fuzz {

// True when `bytes` is well-formed UTF-8 (no overlong form, no surrogate, nothing above
// U+10FFFF). A zero byte counts as well-formed; callers decide what it means.
inline bool IsWellFormedUtf8(const unsigned char* bytes, size_t size) {
    size_t i = 0;
    while (i < size) {
        const unsigned char b = bytes[i];
        // Lowest and highest allowed second byte, and the sequence length.
        unsigned char low = 0x80, high = 0xBF;
        size_t length;
        if (b <= 0x7F) {
            length = 1;
        } else if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b == 0xE0) {
            length = 3, low = 0xA0;
        } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
            length = 3;
        } else if (b == 0xED) {
            length = 3, high = 0x9F;
        } else if (b == 0xF0) {
            length = 4, low = 0x90;
        } else if (b >= 0xF1 && b <= 0xF3) {
            length = 4;
        } else if (b == 0xF4) {
            length = 4, high = 0x8F;
        } else {
            return false;
        }
        if (size - i < length)
            return false;
        if (length > 1 && (bytes[i + 1] < low || bytes[i + 1] > high))
            return false;
        for (size_t k = 2; k < length; ++k)
            if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF)
                return false;
        i += length;
    }
    return true;
}

// True when every surrogate in `units` is part of a high-low pair.
inline bool IsWellFormedUtf16(const unsigned short* units, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (units[i] >= 0xDC00 && units[i] <= 0xDFFF)
            return false;
        if (units[i] >= 0xD800 && units[i] <= 0xDBFF) {
            if (i + 1 == count || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                return false;
            ++i;
        }
    }
    return true;
}

// `units` without the surrogates that are not part of a pair.
inline std::vector<unsigned short> WithoutLoneSurrogates(const unsigned short* units,
                                                         size_t count) {
    std::vector<unsigned short> kept;
    for (size_t i = 0; i < count; ++i) {
        const bool high = units[i] >= 0xD800 && units[i] <= 0xDBFF;
        const bool low = units[i] >= 0xDC00 && units[i] <= 0xDFFF;
        if (high && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            kept.push_back(units[i]);
            kept.push_back(units[++i]);
        } else if (!high && !low) {
            kept.push_back(units[i]);
        }
    }
    return kept;
}

}  // namespace fuzz
