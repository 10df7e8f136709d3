/*
 * Supplies a layout that returns the card-relative path unchanged and refuses nothing.
 */
#include "host/destination_layout.h"

DestinationLayout CardFolderLayout() {
    return [](const MediaItem& /*item*/, const std::string& cardRelative,
              std::string& /*why*/) -> std::optional<std::string> { return cardRelative; };
}
