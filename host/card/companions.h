// Files that travel with a photo or video: a sidecar (.XMP .THM .WAV .LRV .CRM) or the JPEG
// of a raw+JPEG pair, of the same stem in the same card folder. They take the main file's
// destination folder and stem, so a layout that renames the main file keeps them together.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "host/client/host_formats.h"
#include "host/client/media_listing.h"

inline constexpr std::size_t kNoMain = std::numeric_limits<std::size_t>::max();

// For each item, the index of the main file it travels with, or kNoMain. A sidecar named
// after the whole main name ("IMG_0001.CR3.xmp") travels with it too.
std::vector<std::size_t> FindCompanionMains(const std::vector<MediaItem>& items);

// The formats to declare so that the library lists companions whatever the user chose.
std::vector<HostFormat> WithCompanionFormats(std::vector<HostFormat> formats);

// Whether a file name's extension is among `formats` ("*" takes every name).
bool MatchesFormats(std::string_view name, const std::vector<HostFormat>& formats);

// The companion's name beside its main file's copy: the copy's stem, the companion's own
// extension ("IMG_0001.XMP" beside "2026-12-23_0001.CR3" -> "2026-12-23_0001.XMP").
std::string CompanionName(std::string_view companion, std::string_view mainName,
                          std::string_view mainCopyName);
