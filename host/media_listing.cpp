/*
 * Enumerates a source's media items, reads the properties of each into a MediaItem and returns
 * them sorted by path. ListMedia calls ListKinds, which picks the type masks and marks folders,
 * and ListMask runs one enumeration per mask. A failing result travels in the listing beside the
 * items read up to then, so a listing with items may still be incomplete.
 */
#include "host/media_listing.h"

#include <algorithm>
#include <set>

#include "host/utf16_text.h"

namespace {

constexpr unsigned long kFirstNameCapacity = 1024;
constexpr unsigned long kLargestNameCapacity = 1 << 16;

// Any result but FX_OK leads to another try with twice the room, from 1024 up to 65536 units; if
// the last one fails too, the name is empty.
std::u16string AbsoluteName(IMediaItemProperties& properties) {
    for (unsigned long capacity = kFirstNameCapacity; capacity <= kLargestNameCapacity;
         capacity *= 2) {
        std::u16string buffer(capacity, u'\0');
        auto* units = reinterpret_cast<unsigned short*>(buffer.data());
        if (properties.GetAbsName(units, capacity) == FX_OK)
            return FromField(units, capacity);
    }
    return {};
}

void ReadProperties(MediaItem& entry, const CPropMediaItem& record) {
    // Filled from the record first, so that an item without the properties interface still has a
    // name, type and time; its path and size keep their defaults.
    entry.name = ToUtf8(FromField(record.itemName, kRecordNameUnits));
    entry.type = record.itemType;
    entry.modified = record.itemTime;
    FxRef<IMediaItemProperties> properties;
    if (!entry.item->QueryInterface(kIidMediaItemProperties, properties.out_void()) ||
        !properties) {
        return;
    }
    entry.path = ToUtf8(AbsoluteName(*properties.get()));
    unsigned long size = 0;
    properties->GetSize(size);  // FX_E_NOTIMPL for an empty file, with size 0: fine
    entry.size = size;
    long long modified = 0;
    if (properties->GetTime(modified) == FX_OK)
        entry.modified = modified;
    entry.type = properties->GetType();
}

MediaListing ListMask(ISource& source, unsigned int mask) {
    MediaListing listing;
    FxRef<IEnumMediaItem> items;
    listing.result = source.EnumMediaItems(static_cast<eMediaItemType>(mask), items.out(), false);
    // FX_OK without an enumerator gives an empty listing that counts as success.
    if (listing.result != FX_OK || !items)
        return listing;
    while (true) {
        CPropMediaItem record{};
        record.header.propSize = kMediaItemRecordSize;
        const FxResult next = items->Next(&record.header);
        if (next == FX_E_ENDOFLIST)
            break;
        if (next != FX_OK) {
            listing.result = next;
            break;
        }
        MediaItem entry;
        entry.item = FxRef<IMediaItem>(record.itemObject);
        if (!entry.item)
            continue;
        ReadProperties(entry, record);
        listing.items.push_back(std::move(entry));
    }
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
    // The combined listing does not mark its folders, so a second, folders-only pass supplies
    // their paths: with "/a" in that set, "/a" is marked and "/a/b.jpg" is not.
    MediaListing all = ListMask(source, eMediaItemFile | eMediaItemFolder);
    const MediaListing folders = ListMask(source, eMediaItemFolder);
    // A failure of the second pass must show, as folders may then be left unmarked.
    if (all.result == FX_OK)
        all.result = folders.result;
    std::set<std::string> folderPaths;
    for (const auto& folder : folders.items) folderPaths.insert(folder.path);
    for (auto& entry : all.items) entry.isFolder = folderPaths.count(entry.path) != 0;
    return all;
}

}  // namespace

// Directory order means little to people: show and import in path order, which still puts
// every folder before its contents.
MediaListing ListMedia(ISource& source, ItemKinds kinds) {
    MediaListing listing = ListKinds(source, kinds);
    // Stable, so that entries with equal paths, such as empty ones, keep the order of the
    // enumeration.
    std::stable_sort(listing.items.begin(), listing.items.end(),
                     [](const MediaItem& a, const MediaItem& b) { return a.path < b.path; });
    return listing;
}
