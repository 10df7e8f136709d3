// Where an item lands below the destination folder. The engine asks the layout for every item
// and does the rest (conflicts, copy, history); other layouts plug in here.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "host/media_listing.h"

// The item's path below the destination, relative and without "." or ".." components;
// nullopt refuses the item with `why`.
using DestinationLayout = std::function<std::optional<std::string>(
    const MediaItem& item, const std::string& cardRelative, std::string& why)>;

// Keeps the card's own folders: DCIM/100CANON/IMG_0001.JPG lands in DEST/DCIM/100CANON/.
DestinationLayout CardFolderLayout();
