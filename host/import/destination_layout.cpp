/*
 * Builds the functions that give each card item its path below the destination, either the card's
 * own path or a template filled from the item.
 */
#include "host/import/destination_layout.h"

#include <memory>

DestinationLayout CardFolderLayout() {
    return [](const MediaItem& /*item*/, const std::string& cardRelative,
              const CaptureInfo& /*capture*/,
              std::string& /*why*/) -> std::optional<std::string> { return cardRelative; };
}

DestinationLayout TemplateLayout(LayoutTemplate layout, std::string card, std::string job) {
    // The count lives behind a shared pointer, so copies of the returned function go on with one
    // sequence.
    auto sequence = std::make_shared<uint64_t>(0);
    return [layout = std::move(layout), card = std::move(card), job = std::move(job), sequence](
               const MediaItem& item, const std::string& cardRelative, const CaptureInfo& capture,
               std::string& /*why*/) -> std::optional<std::string> {
        LayoutFields fields;
        if (capture.time)
            fields.time = *capture.time;
        fields.name = item.name;
        const std::size_t slash = cardRelative.rfind('/');
        if (slash != std::string::npos) {
            const std::string parent = cardRelative.substr(0, slash);
            // For DCIM/100CANON/IMG_0001.JPG the parent is DCIM/100CANON and the field 100CANON. A
            // parent without a slash is taken whole, as npos + 1 wraps to 0.
            fields.folder = parent.substr(parent.rfind('/') + 1);
        }
        fields.camera = capture.camera;
        fields.card = card;
        fields.job = job;
        fields.sequence = ++*sequence;
        return layout.Expand(fields);
    };
}
