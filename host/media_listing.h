// The media items of a source, read from its item enumerator with their properties.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/fx_ref.h"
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
