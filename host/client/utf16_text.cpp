/*
 * Converts between UTF-8 and UTF-16 one code point at a time, and filters raw bytes down to valid
 * UTF-8. Bad input is treated differently by each: conversion to UTF-16 refuses the whole text,
 * conversion to UTF-8 writes a replacement character for a lone surrogate, and the filter drops
 * what does not decode. The first and the last share one strict decoder, so they agree on what is
 * valid.
 */
#include "host/client/utf16_text.h"

#include <algorithm>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one scalar value at `at`, advancing it; nullopt for a malformed sequence.
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    int trailing = 0;
    char32_t value = 0;
    // The least value that needs this many bytes; a smaller result is an overlong form. C0 AF
    // decodes to 0x2F, below 0x80, and is refused.
    char32_t smallest = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        trailing = 1, value = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        trailing = 2, value = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        trailing = 3, value = lead & 0x07, smallest = 0x10000;
    } else {
        return std::nullopt;
    }
    // The sum is the index of the last byte needed, so a sequence cut off by the end of the text
    // fails before any read past it.
    if (at + trailing >= text.size())
        return std::nullopt;
    for (int i = 1; i <= trailing; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        value = (value << 6) | (next & 0x3F);
    }
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return std::nullopt;
    }
    // The position moves only on success; after nullopt it still marks the lead byte.
    at += trailing + 1;
    return value;
}

void AppendUtf8(std::string& out, char32_t value) {
    if (value < 0x80) {
        out += static_cast<char>(value);
    } else if (value < 0x800) {
        // U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, and the low six bits are 0x29.
        out += static_cast<char>(0xC0 | (value >> 6));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
        out += static_cast<char>(0xE0 | (value >> 12));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (value >> 18));
        out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    }
}

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The bytes a lead byte announces; 0 for one that cannot start a sequence.
unsigned SequenceLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    // Leads such as C0 or F5, which cannot begin a valid sequence, still get a length, so that
    // LibraryText drops their continuation bytes along with them.
    if (lead >= 0xC0 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    return lead >= 0xF0 && lead <= 0xF7 ? 4 : 0;
}

}  // namespace

std::string LibraryText(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const unsigned size = SequenceLength(static_cast<unsigned char>(bytes[at]));
        if (size == 0) {
            ++at;
            continue;
        }
        unsigned accepted = 1;
        while (accepted < size && at + accepted < bytes.size() &&
               (static_cast<unsigned char>(bytes[at + accepted]) & 0xC0) == 0x80)
            ++accepted;
        // In E2 82 41 only one of two continuation bytes is there: E2 and 82 are dropped, and the
        // scan resumes at 41, which is kept as "A".
        if (accepted < size) {
            at += accepted;
            continue;
        }
        const std::string_view sequence = bytes.substr(at, size);
        std::size_t decoded = 0;
        // Decoding serves only as a check; the original bytes are what is appended.
        if (DecodeUtf8(sequence, decoded))
            text += sequence;
        at += size;
    }
    return text;
}

std::optional<std::u16string> ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto value = DecodeUtf8(text, at);
        if (!value)
            return std::nullopt;
        if (*value < 0x10000) {
            out += static_cast<char16_t>(*value);
        } else {
            // For U+1F600 the offset is 0xF600: its upper bits, 0x3D, give D83D and its lower ten,
            // 0x200, give DE00.
            out += static_cast<char16_t>(0xD800 + ((*value - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((*value - 0x10000) & 0x3FF));
        }
    }
    return out;
}

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    ToUtf8(text, out);
    return out;
}

void ToUtf8(std::u16string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char16_t unit = text[at];
        if (unit < 0x80) {  // a run of ASCII at once: most names are nothing else
            std::size_t end = at;
            while (end < text.size() && text[end] < 0x80) ++end;
            const std::size_t start = out.size();
            out.resize(start + (end - at));
            std::copy(text.begin() + at, text.begin() + end, out.begin() + start);
            // Stops one short because the loop's own increment follows.
            at = end - 1;
            continue;
        }
        if (IsHighSurrogate(unit) && at + 1 < text.size() && IsLowSurrogate(text[at + 1])) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the extra step below skips the
            // low half.
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[at + 1] - 0xDC00));
            ++at;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, unit);
        }
    }
}

// Capacity is tested before each read, so a full field without a terminator yields all its units
// and nothing beyond.
std::u16string FromField(const unsigned short* field, std::size_t capacity) {
    std::size_t length = 0;
    while (length < capacity && field[length] != 0) ++length;
    return std::u16string(reinterpret_cast<const char16_t*>(field), length);
}
