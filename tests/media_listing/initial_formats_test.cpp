// Runs in a process of its own: no format has been declared since the library was loaded.
#include <gtest/gtest.h>

#include <string>

#include "media/create_media_enumerator.h"
#include "media/cusb_enum_media_item.h"
#include "plugin/cusb_manager.h"
#include "tests/media_listing/listing_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/u16.h"
#include "text/transcode.h"

namespace {

TEST(InitialFormats, ThirtyEmptyEntriesMatchNamesWithoutExtension) {
    // The count has to be read before any format is declared, because a declaration replaces the
    // whole list.
    ASSERT_EQ(CUSBManager::m_lstFileFormats.size(), 30u);
    CUSBEnumMediaItem enumerator(eMediaItemFile, UString());
    // Starts at a value other than 0, so the 0 below must have been written by the match.
    eMediaItemType type = eMediaItemFile;
    EXPECT_TRUE(enumerator.IsItemCompatible(P(u"README"), type));
    EXPECT_EQ(type, 0u);
    EXPECT_FALSE(enumerator.IsItemCompatible(P(u"IMG_0001.JPG"), type));
    EXPECT_EQ(type, eMediaItemUnknown);

    TempDir root;
    root.WriteFile("DCIM/README", "r");
    root.WriteFile("DCIM/IMG_0001.JPG", "j");
    IEnumMediaItem* listing = nullptr;
    ASSERT_EQ(CreateMediaItemEnumerator(eMediaItemType{24}, FromUtf8(root.str()), &listing), FX_OK);
    const std::vector<ListedItem> items = DrainAndRelease(listing);
    // The folder DCIM has no extension and matches like README, while IMG_0001.JPG is left out.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].name, u"DCIM");
    EXPECT_EQ(items[1].name, u"README");
    // The type comes from the matching entry, not from the kind of item, so the folder has 0 as
    // well.
    for (const ListedItem& item : items) EXPECT_EQ(item.type, 0u);
}

}  // namespace
