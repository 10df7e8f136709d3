// Where an item lands below the destination folder. The engine asks the layout for every item
// and does the rest (conflicts, copy, history); other layouts plug in here.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "host/client/media_listing.h"
#include "host/metadata/capture_time.h"
#include "host/metadata/layout_template.h"

// The item's path below the destination, relative and without "." or ".." components;
// nullopt refuses the item with `why`. `capture` is when the item was taken.
using DestinationLayout =
    std::function<std::optional<std::string>(const MediaItem& item, const std::string& cardRelative,
                                             const CaptureInfo& capture, std::string& why)>;

// Keeps the card's own folders: DCIM/100CANON/IMG_0001.JPG lands in DEST/DCIM/100CANON/.
DestinationLayout CardFolderLayout();

// Expands `layout` for every item in turn, {seq} counting from 1 in the order asked.
DestinationLayout TemplateLayout(LayoutTemplate layout, std::string card, std::string job);
