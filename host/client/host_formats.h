// The file formats fxhost declares to the library: an extension and an item type of fxhost's
// own numbering. The numbers avoid the contract's kind bits (8, 16) and its "unknown" value.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class MediaType : unsigned int {
    Image = 1,
    Raw = 2,
    Video = 3,
    Other = 4,  // any extension fxhost does not know, and "*"
};

struct HostFormat {
    std::u16string extension;  // without the dot, at most 7 units
    MediaType type;
};

inline constexpr std::size_t kMaxExtensionUnits = 7;

// The common camera image, raw and video formats.
std::vector<HostFormat> DefaultFormats();

// "jpg,cr3,mp4" or "*". nullopt with `error` naming the bad entry.
std::optional<std::vector<HostFormat>> ParseFormats(std::string_view list, std::string& error);

// "image", "raw", "video", "other"; "unknown" for a value fxhost never declared.
std::string TypeName(unsigned int itemType);
