/*
 * Finds which files on a card belong to another by sharing its folder and name, and names their
 * copies after the main file's copy. Names are compared without regard to ASCII case.
 * FindCompanionMains works in two passes, first choosing a main file for each folder and name,
 * then looking up each possible follower, so the order of the items does not decide whether a
 * follower finds its main.
 */
#include "host/card/companions.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <optional>
#include <utility>

#include "host/client/utf16_text.h"
#include "host/metadata/layout_template.h"

namespace {

// Entries must be in lower case: OneOf lowers only the extension it is given. These files are kept
// out of the map of mains, so no other file can follow them.
constexpr std::array<std::string_view, 5> kSidecars = {"xmp", "thm", "wav", "lrv", "crm"};
constexpr std::array<std::string_view, 2> kPairedImages = {"jpg", "jpeg"};

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

template <std::size_t N>
bool OneOf(const std::array<std::string_view, N>& list, std::string_view extension) {
    const std::string lower = Lower(extension);
    for (const auto entry : list) {
        if (entry == lower)
            return true;
    }
    return false;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Raw before video before any other kind: the file the others are named after.
int Rank(const MediaItem& item) {
    switch (static_cast<MediaType>(item.type)) {
        case MediaType::Raw:
            return 0;
        case MediaType::Video:
            return 1;
        default:
            return 2;
    }
}

}  // namespace

// The result runs parallel to `items`: each place holds the index of the main file, or kNoMain.
std::vector<std::size_t> FindCompanionMains(const std::vector<MediaItem>& items) {
    // Only sidecars, and JPEGs beside a raw, follow another file; most cards hold neither,
    // and then the map of every folder and stem below is not worth building.
    const bool anyFollower = std::any_of(items.begin(), items.end(), [](const MediaItem& item) {
        return !item.isFolder && (static_cast<MediaType>(item.type) == MediaType::Raw ||
                                  OneOf(kSidecars, SplitName(item.name).second));
    });
    if (!anyFollower)
        return std::vector<std::size_t>(items.size(), kNoMain);
    // The best main file of each folder and lower-case stem (and whole name, for sidecars).
    std::map<std::pair<std::string, std::string>, std::size_t> mains;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const MediaItem& item = items[i];
        const auto [stem, extension] = SplitName(item.name);
        if (item.isFolder || OneOf(kSidecars, extension))
            continue;
        const bool pairedImage = OneOf(kPairedImages, extension);
        // Under its whole name "img_0001.cr3" a file is found by the sidecar "IMG_0001.CR3.xmp",
        // whose stem is that name; under "img_0001" it is found by "IMG_0001.xmp".
        for (const std::string& key : {Lower(stem), Lower(item.name)}) {
            // The first file takes the key and is replaced only by a better rank, so the earlier
            // of two equals stays. For a JPEG, a video and a raw of one stem, in that order, the
            // key passes from one to the next and ends at the raw. A JPEG with no better file
            // keeps it, and a sidecar can follow it.
            auto [at, added] = mains.try_emplace({FolderOf(item.path), key}, i);
            // A JPEG never leads: with a raw of its stem it follows the raw.
            if (!added && Rank(item) < Rank(items[at->second]) && !pairedImage)
                at->second = i;
        }
    }
    std::vector<std::size_t> result(items.size(), kNoMain);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const MediaItem& item = items[i];
        const auto [stem, extension] = SplitName(item.name);
        const bool sidecar = OneOf(kSidecars, extension);
        if (item.isFolder || (!sidecar && !OneOf(kPairedImages, extension)))
            continue;
        const auto found = mains.find({FolderOf(item.path), Lower(stem)});
        // A JPEG that holds its own key would otherwise become its own main.
        if (found == mains.end() || found->second == i)
            continue;
        const MediaItem& main = items[found->second];
        // A sidecar follows whatever kind of file leads, but a JPEG only a raw: beside a video of
        // the same stem it stays a file of its own.
        if (sidecar || static_cast<MediaType>(main.type) == MediaType::Raw)
            result[i] = found->second;
    }
    return result;
}

std::vector<HostFormat> WithCompanionFormats(std::vector<HostFormat> formats) {
    auto add = [&formats](std::string_view extension, MediaType type) {
        for (const auto& format : formats) {
            // An extension already present keeps the type it was given and is not added twice; "*"
            // covers everything, so such a list comes back unchanged.
            if (format.extension == u"*" || Lower(ToUtf8(format.extension)) == extension)
                return;
        }
        formats.push_back({*ToUtf16(extension), type});
    };
    for (const auto extension : kPairedImages) add(extension, MediaType::Image);
    for (const auto extension : kSidecars) add(extension, MediaType::Other);
    return formats;
}

// Compares without regard to case; "*" also takes names without an extension.
bool MatchesFormats(std::string_view name, const std::vector<HostFormat>& formats) {
    const std::string extension = Lower(SplitName(name).second);
    for (const auto& format : formats) {
        if (format.extension == u"*" || Lower(ToUtf8(format.extension)) == extension)
            return true;
    }
    return false;
}

// With the main "IMG_0001.CR3" copied as "Trip_7.CR3", "IMG_0001.xmp" becomes "Trip_7.xmp" and
// "IMG_0001.CR3.xmp" becomes "Trip_7.CR3.xmp". A companion without an extension gets no trailing
// dot.
std::string CompanionName(std::string_view companion, std::string_view mainName,
                          std::string_view mainCopyName) {
    const auto [stem, extension] = SplitName(companion);
    const std::string suffix = extension.empty() ? std::string() : "." + extension;
    // "IMG_0001.CR3.xmp" names the whole main file; it follows the whole copy name.
    if (Lower(stem) == Lower(mainName))
        return std::string(mainCopyName) + suffix;
    return SplitName(mainCopyName).first + suffix;
}
