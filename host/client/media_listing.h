// The media items of a source, read from its item enumerator with their properties.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/client/fx_ref.h"
#include "plugin/contract/fx_interfaces.h"

struct MediaItem {
    FxRef<IMediaItem> item;
    std::string name;
    std::string path;  // absolute
    unsigned int type = 0;
    uint64_t size = 0;
    int64_t modified = 0;  // seconds since 1970
    bool isFolder = false;
};

struct MediaListing {
    FxResult result = FX_OK;
    std::vector<MediaItem> items;
};

enum class ItemKinds { Files, Folders, All };

// Item types carry the format's type, not the kind; folders are told apart by a folder-only
// listing when both kinds are asked for.
MediaListing ListMedia(ISource& source, ItemKinds kinds);

// One item as the enumerator hands it out, with what its properties say.
struct ItemReading {
    FxRef<IMediaItem>& item;  // move from it to keep the object; released otherwise
    const CPropMediaItem& record;
    std::string_view path;  // absolute, UTF-8; valid during the call only
    unsigned int type = 0;
    uint64_t size = 0;
    int64_t modified = 0;  // seconds since 1970
};

// Visits the items of `mask` in the enumerator's order; the result of the listing.
FxResult ForEachItem(ISource& source, unsigned int mask,
                     const std::function<void(ItemReading&)>& visit);
