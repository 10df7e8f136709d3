/*
 * Pulls items one by one from a source's enumerator, completes each record from the item's
 * property interface and passes the reading to a callback. The listing functions run that walk
 * with a callback that copies readings into owned entries, then mark folders and sort by path. One
 * set of name buffers serves a whole walk, so the path a callback sees is overwritten by the next
 * item. A failure midway leaves the entries read so far beside the error result.
 */
#include "host/client/media_listing.h"

#include <algorithm>
#include <set>

#include "host/client/utf16_text.h"

namespace {

constexpr unsigned long kFirstNameCapacity = 1024;
constexpr unsigned long kLargestNameCapacity = 1 << 16;

// The buffers one listing reuses for every item: a card holds many thousands.
struct NameBuffers {
    std::u16string units = std::u16string(kFirstNameCapacity, u'\0');
    std::string text;
};

void ReadAbsoluteName(IMediaItemProperties& properties, NameBuffers& buffers) {
    buffers.text.clear();
    // Any result but FX_OK is answered with a doubled buffer, from 1024 up to 65536 units, seven
    // tries in all; after that the path stays empty.
    for (unsigned long capacity = kFirstNameCapacity; capacity <= kLargestNameCapacity;
         capacity *= 2) {
        if (buffers.units.size() < capacity)
            buffers.units.resize(capacity);
        auto* units = reinterpret_cast<unsigned short*>(buffers.units.data());
        units[0] = 0;
        if (properties.GetAbsName(units, capacity) == FX_OK) {
            std::size_t length = 0;
            while (length < capacity && units[length] != 0) ++length;
            ToUtf8(std::u16string_view(buffers.units.data(), length), buffers.text);
            return;
        }
    }
}

void ReadProperties(ItemReading& reading, NameBuffers& buffers) {
    // The record's type and time go in first as fallbacks: an item without the property interface
    // keeps them, with size 0 and an empty path.
    reading.type = reading.record.itemType;
    reading.modified = reading.record.itemTime;
    buffers.text.clear();
    FxRef<IMediaItemProperties> properties;
    if (!reading.item->QueryInterface(kIidMediaItemProperties, properties.out_void()) ||
        !properties) {
        return;
    }
    ReadAbsoluteName(*properties.get(), buffers);
    reading.path = buffers.text;
    unsigned long size = 0;
    properties->GetSize(size);  // FX_E_NOTIMPL for an empty file, with size 0: fine
    reading.size = size;
    long long modified = 0;
    if (properties->GetTime(modified) == FX_OK)
        reading.modified = modified;
    reading.type = properties->GetType();
}

MediaListing ListMask(ISource& source, unsigned int mask) {
    MediaListing listing;
    listing.result = ForEachItem(source, mask, [&listing](ItemReading& reading) {
        MediaItem entry;
        entry.name = ToUtf8(FromField(reading.record.itemName, kRecordNameUnits));
        entry.path = reading.path;
        entry.type = reading.type;
        entry.size = reading.size;
        entry.modified = reading.modified;
        // Takes over the reference, which would otherwise be released once this item's visit is
        // over.
        entry.item = std::move(reading.item);
        listing.items.push_back(std::move(entry));
    });
    return listing;
}

MediaListing ListKinds(ISource& source, ItemKinds kinds) {
    switch (kinds) {
        case ItemKinds::Files:
            return ListMask(source, eMediaItemFile);
        case ItemKinds::Folders: {
            MediaListing folders = ListMask(source, eMediaItemFolder);
            for (auto& entry : folders.items) entry.isFolder = true;
            return folders;
        }
        case ItemKinds::All:
            break;
    }
    // The combined walk does not tell the kinds apart, so a second, folder-only walk supplies the
    // paths to match against. If both fail, the first error is kept.
    MediaListing all = ListMask(source, eMediaItemFile | eMediaItemFolder);
    const MediaListing folders = ListMask(source, eMediaItemFolder);
    if (all.result == FX_OK)
        all.result = folders.result;
    std::set<std::string> folderPaths;
    for (const auto& folder : folders.items) folderPaths.insert(folder.path);
    for (auto& entry : all.items) entry.isFolder = folderPaths.count(entry.path) != 0;
    return all;
}

}  // namespace

FxResult ForEachItem(ISource& source, unsigned int mask,
                     const std::function<void(ItemReading&)>& visit) {
    FxRef<IEnumMediaItem> items;
    const FxResult listed =
        source.EnumMediaItems(static_cast<eMediaItemType>(mask), items.out(), false);
    // Success without an enumerator counts as an empty listing: FX_OK and no visits.
    if (listed != FX_OK || !items)
        return listed;
    NameBuffers buffers;
    while (true) {
        CPropMediaItem record{};
        record.header.propSize = kMediaItemRecordSize;
        const FxResult next = items->Next(&record.header);
        if (next == FX_E_ENDOFLIST)
            return FX_OK;
        if (next != FX_OK)
            return next;
        // Adopts the reference that came with the record, so it is released at the end of this
        // pass unless the callback moves it out.
        FxRef<IMediaItem> item(record.itemObject);
        if (!item)
            continue;
        ItemReading reading{.item = item, .record = record, .path = {}};
        ReadProperties(reading, buffers);
        visit(reading);
    }
}

// Directory order means little to people: show and import in path order, which still puts
// every folder before its contents.
MediaListing ListMedia(ISource& source, ItemKinds kinds) {
    MediaListing listing = ListKinds(source, kinds);
    // A folder's path is a prefix of its contents' paths and so compares smaller: "/m/A" comes
    // before "/m/A/x". Equal paths, such as empty ones, keep the enumerator's order.
    std::stable_sort(listing.items.begin(), listing.items.end(),
                     [](const MediaItem& a, const MediaItem& b) { return a.path < b.path; });
    return listing;
}
