// UTF-8 and UTF-16 conversion for texts that cross the contract. The host has its own: it
// links nothing of the library.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// nullopt when `text` is not valid UTF-8.
std::optional<std::u16string> ToUtf16(std::string_view text);

// The text that the library shows for the bytes of a card name: valid UTF-8 as it is, every
// invalid sequence dropped as the library's transcoder drops it (a lead byte with the
// continuation bytes that followed it, or a whole overlong, surrogate or too large sequence).
std::string LibraryText(std::string_view bytes);

// Lone surrogates become U+FFFD.
std::string ToUtf8(std::u16string_view text);
// The same into `out`, reusing its storage.
void ToUtf8(std::u16string_view text, std::string& out);

// Reads a zero-terminated text from a fixed field that may lack its terminator.
std::u16string FromField(const unsigned short* field, std::size_t capacity);

inline const unsigned short* Units(const std::u16string& text) {
    return reinterpret_cast<const unsigned short*>(text.c_str());
}
