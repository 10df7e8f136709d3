// Helpers shared by the media-listing suites: declaring formats and a host-side reader that
// drains an item enumerator.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/contract/fx_interfaces.h"
#include "plugin/cusb_manager.h"
#include "tests/support/host_formats.h"
#include "tests/support/recording_log.h"
#include "text/ustring.h"

inline void DeclareFormats(std::vector<DeclaredFormat> formats) {
    HostFormats host(std::move(formats));
    CUSBManager manager;
    ASSERT_EQ(manager.SetSupportedFileFormats(&host), FX_OK);
}

// What the host reads from one media item record and its item object.
struct ListedItem {
    std::u16string name;
    std::u16string absName;
    unsigned int type;
    long long time;
    unsigned long size;
    FxResult sizeResult;
};

inline std::u16string Text(const unsigned short* units) {
    return std::u16string(reinterpret_cast<const char16_t*>(units));
}

inline CPropMediaItem EmptyRecord() {
    CPropMediaItem record{};
    record.header.propSize = kMediaItemRecordSize;
    return record;
}

// Reads the item behind a record through IMediaItemProperties, then releases it.
inline ListedItem ReadAndRelease(const CPropMediaItem& record) {
    ListedItem listed{Text(record.itemName), {}, record.itemType, record.itemTime, 0, FX_OK};
    void* out = nullptr;
    EXPECT_TRUE(record.itemObject->QueryInterface(kIidMediaItemProperties, &out));
    auto* properties = static_cast<IMediaItemProperties*>(out);
    std::vector<unsigned short> buffer(8192);
    EXPECT_EQ(properties->GetAbsName(buffer.data(), buffer.size()), FX_OK);
    listed.absName = Text(buffer.data());
    listed.sizeResult = properties->GetSize(listed.size);
    EXPECT_EQ(properties->Release(), 1);
    EXPECT_EQ(record.itemObject->Release(), 0);
    return listed;
}

// Every record up to FX_E_ENDOFLIST, whose answer then stays.
inline std::vector<ListedItem> DrainAndRelease(IEnumMediaItem* enumerator) {
    std::vector<ListedItem> items;
    for (;;) {
        CPropMediaItem record = EmptyRecord();
        const FxResult result = enumerator->Next(&record.header);
        if (result != FX_OK) {
            EXPECT_EQ(result, FX_E_ENDOFLIST);
            break;
        }
        EXPECT_EQ(record.itemKind, 3u);
        EXPECT_EQ(record.itemText2[0], 0);
        items.push_back(ReadAndRelease(record));
    }
    CPropMediaItem record = EmptyRecord();
    EXPECT_EQ(enumerator->Next(&record.header), FX_E_ENDOFLIST);
    EXPECT_EQ(enumerator->Release(), 0);
    return items;
}

inline std::vector<std::u16string> Names(const std::vector<ListedItem>& items) {
    std::vector<std::u16string> names;
    for (const ListedItem& item : items) names.push_back(item.name);
    return names;
}
