/*
 * Builds the ordered list of extensions and item types that the host declares, from a fixed table
 * or from comma-separated text. Parsing cuts off one entry at a time and gives up at the first bad
 * one, so no partial list comes back. The table supplies each entry's type and is also spread into
 * the list ahead of a wildcard, because order decides which type a file gets.
 */
#include "host/client/host_formats.h"

#include <fmt/format.h>

#include <cctype>

#include "host/client/utf16_text.h"

namespace {

struct KnownExtension {
    const char* extension;
    MediaType type;
};

// Extensions here must be lower case, since lookups lower only the other side, and valid UTF-8 of
// at most kMaxExtensionUnits units, since they are converted and pushed without a check.
constexpr KnownExtension kKnownExtensions[] = {
    {"jpg", MediaType::Image},  {"jpeg", MediaType::Image}, {"heic", MediaType::Image},
    {"heif", MediaType::Image}, {"hif", MediaType::Image},  {"png", MediaType::Image},
    {"tif", MediaType::Image},  {"tiff", MediaType::Image}, {"cr2", MediaType::Raw},
    {"cr3", MediaType::Raw},    {"crw", MediaType::Raw},    {"nef", MediaType::Raw},
    {"nrw", MediaType::Raw},    {"arw", MediaType::Raw},    {"srf", MediaType::Raw},
    {"sr2", MediaType::Raw},    {"raf", MediaType::Raw},    {"orf", MediaType::Raw},
    {"rw2", MediaType::Raw},    {"pef", MediaType::Raw},    {"dng", MediaType::Raw},
    {"srw", MediaType::Raw},    {"x3f", MediaType::Raw},    {"3fr", MediaType::Raw},
    {"iiq", MediaType::Raw},    {"erf", MediaType::Raw},    {"mov", MediaType::Video},
    {"mp4", MediaType::Video},  {"m4v", MediaType::Video},  {"avi", MediaType::Video},
    {"mts", MediaType::Video},  {"m2ts", MediaType::Video}, {"mxf", MediaType::Video},
    {"3gp", MediaType::Video},
};

std::string Lower(std::string_view text) {
    std::string lower(text);
    // std::tolower is undefined for negative values other than EOF, which bytes of non-ASCII text
    // give where char is signed; hence the inner cast.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

MediaType KnownType(std::string_view extension) {
    const std::string lower = Lower(extension);
    for (const auto& known : kKnownExtensions) {
        if (lower == known.extension)
            return known.type;
    }
    return MediaType::Other;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

// The library gives an item the type of the first format that matches it: the known
// extensions go before "*", so that "*" still takes every file but a JPG stays an image.
void AddKnownBefore(std::vector<HostFormat>& formats) {
    // Only formats listed so far count as present: for "jpg,*" the jpg entry stays first, the
    // other known extensions follow, and the caller then appends "*".
    for (const auto& known : kKnownExtensions) {
        bool present = false;
        for (const auto& format : formats)
            present = present || Lower(ToUtf8(format.extension)) == known.extension;
        if (!present)
            formats.push_back({*ToUtf16(known.extension), known.type});
    }
}

}  // namespace

std::vector<HostFormat> DefaultFormats() {
    std::vector<HostFormat> formats;
    for (const auto& known : kKnownExtensions) {
        formats.push_back({*ToUtf16(known.extension), known.type});
    }
    return formats;
}

std::optional<std::vector<HostFormat>> ParseFormats(std::string_view list, std::string& error) {
    std::vector<HostFormat> formats;
    while (true) {
        const auto comma = list.find(',');
        std::string_view entry = Trim(list.substr(0, comma));
        // One leading dot is forgiven, so ".jpg" reads as "jpg"; a second one fails the dot check
        // below.
        if (entry.starts_with('.'))
            entry.remove_prefix(1);
        if (entry != "*" && entry.find_first_of("*?[]") != std::string_view::npos) {
            error = fmt::format(
                "bad format \"{}\": patterns are not supported; give whole extensions (e.g. "
                "jpg,jpeg) or '*' alone for every file",
                entry);
            return std::nullopt;
        }
        // Length is counted in UTF-16 units, so a character above U+FFFF takes two. The empty test
        // also turns down an empty list, "jpg,,mp4" and a trailing comma.
        const auto units = ToUtf16(entry);
        if (entry.empty() || !units || units->size() > kMaxExtensionUnits ||
            units->find(u'.') != std::u16string::npos ||
            units->find(u'/') != std::u16string::npos) {
            error = fmt::format(
                "bad format \"{}\": give extensions of 1 to {} characters without dots, "
                "separated by commas (e.g. jpg,cr3,mp4), or '*' for every file",
                entry, kMaxExtensionUnits);
            return std::nullopt;
        }
        if (entry == "*")
            AddKnownBefore(formats);
        // The spelling is kept while the type lookup ignores case: "JPG" stays "JPG" and gets
        // Image. "*" is not in the table and so gets Other.
        formats.push_back({*units, KnownType(entry)});
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    return formats;
}

std::string TypeName(unsigned int itemType) {
    // The cast is defined for any number because MediaType has a fixed underlying type; a value
    // that matches no case falls out of the switch.
    switch (static_cast<MediaType>(itemType)) {
        case MediaType::Image:
            return "image";
        case MediaType::Raw:
            return "raw";
        case MediaType::Video:
            return "video";
        case MediaType::Other:
            return "other";
    }
    return "unknown";
}
