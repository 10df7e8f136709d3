/*
 * Checks a single media item built directly, without an enumerator. The constructor takes a name,
 * a folder, a time, a size and a type, and reads the file's size itself, so the file must exist
 * before the item is made. The item answers through two interfaces that share one reference count,
 * and it is destroyed by the Release that returns 0. An item with the folder bit can also start a
 * listing of its own.
 */
#include "media/cusb_media_item.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/media_listing/listing_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/u16.h"
#include "text/transcode.h"

namespace {

class MediaItemTest : public ::testing::Test {
  protected:
    // The caller owns the one reference the item starts with and must release it. Time 77 and size
    // 5 are made up, so a value taken from the file can be told from an argument.
    CUSBMediaItem* Make(const std::string& name, unsigned int type = eMediaItemFile,
                        long long size = 5) {
        const UString folder = FromUtf8(root_.str());
        const UString text = FromUtf8(name);
        return new CUSBMediaItem(text.c_str(), folder.c_str(), 77, size, eMediaItemType{type});
    }
    TempDir root_;
};

TEST_F(MediaItemTest, ConstructionReadsTheSizeAnew) {
    root_.WriteFile("big.jpg", std::string(1000, 'x'));
    root_.WriteFile("empty.jpg", "");
    struct Case {
        const char* name;
        unsigned long size;
        FxResult result;
    };
    // The size argument (5) is never used.
    for (const Case c : {Case{"big.jpg", 1000, FX_OK}, Case{"empty.jpg", 0, FX_E_NOTIMPL},
                         Case{"gone.jpg", 0, FX_E_NOTIMPL}}) {
        CUSBMediaItem* item = Make(c.name);
        // 99 shows that GetSize writes 0 even when it fails. An empty file gets the same answer as
        // a missing one.
        unsigned long size = 99;
        EXPECT_EQ(item->GetSize(size), c.result) << c.name;
        EXPECT_EQ(size, c.size) << c.name;
        EXPECT_EQ(item->Release(), 0);
    }
}

TEST_F(MediaItemTest, SizeStaysAsBuiltWhenTheFileChanges) {
    const auto path = root_.WriteFile("a.jpg", "abc");
    CUSBMediaItem* item = Make("a.jpg");
    // The file is gone before the first GetSize, so the 3 bytes can only have been read in the
    // constructor.
    std::filesystem::remove(path);
    unsigned long size = 0;
    EXPECT_EQ(item->GetSize(size), FX_OK);
    EXPECT_EQ(size, 3u);
    long long time = 0;
    EXPECT_EQ(item->GetTime(time), FX_OK);
    EXPECT_EQ(time, 77);
    EXPECT_EQ(item->Release(), 0);
}

TEST_F(MediaItemTest, TextsNeedRoomForTheirTerminator) {
    const UString folder = U(u"/media/user/CARD/DCIM/100PHOTO");  // 30 units
    const UString name = U(u"IMG_0001.JPG");                      // 12 units
    struct Case {
        unsigned int type;
        bool absolute;
        unsigned long capacity;
        FxResult result;
        std::u16string text;
    };
    // A name needs 12 units and a zero, 13 in all. A full path needs 30 for the folder, 1 for the
    // slash, 12 for the name and 1 for the zero, 44 in all. Type 0x18 also carries the folder bit
    // but gets the full path: of the types tried, only eMediaItemFolder itself gives the folder
    // alone.
    const std::vector<Case> cases = {
        {eMediaItemFile, false, 13, FX_OK, u"IMG_0001.JPG"},
        {eMediaItemFile, false, 12, FX_E_INVALIDARG, u""},
        {eMediaItemFile, true, 44, FX_OK, u"/media/user/CARD/DCIM/100PHOTO/IMG_0001.JPG"},
        {eMediaItemFile, true, 43, FX_E_INVALIDARG, u""},
        // A folder item's text is its folder alone, yet the same room is demanded.
        {eMediaItemFolder, true, 44, FX_OK, u"/media/user/CARD/DCIM/100PHOTO"},
        {eMediaItemFolder, true, 43, FX_E_INVALIDARG, u""},
        {0x18, true, 44, FX_OK, u"/media/user/CARD/DCIM/100PHOTO/IMG_0001.JPG"},
    };
    for (const Case& c : cases) {
        auto* item = new CUSBMediaItem(name.c_str(), folder.c_str(), 0, 0, eMediaItemType{c.type});
        // The buffer is larger than any capacity passed, so the units behind the text can be
        // inspected for stray writes.
        std::vector<unsigned short> buffer(64, 0x7777);
        const FxResult result = c.absolute ? item->GetAbsName(buffer.data(), c.capacity)
                                           : item->GetName(buffer.data(), c.capacity);
        const size_t row = &c - cases.data();
        EXPECT_EQ(result, c.result) << "row " << row;
        if (result == FX_OK) {
            EXPECT_EQ(Text(buffer.data()), c.text) << "row " << row;
            // The unit after the terminator must be untouched. For the 12-unit name that is
            // buffer[13].
            EXPECT_EQ(buffer[c.text.size() + 1], 0x7777) << "row " << row;
        } else {
            EXPECT_EQ(buffer[0], 0x7777) << "nothing written, row " << row;
        }
        EXPECT_EQ(item->GetType(), c.type);
        EXPECT_EQ(item->Release(), 0);
    }
}

TEST_F(MediaItemTest, InterfacesShareOneCount) {
    CUSBMediaItem* item = Make("a.jpg");
    // The two bases lie at different addresses in the object, so comparing pointers shows which
    // interface was handed out.
    IMediaItem* primary = item;
    IMediaItemProperties* properties = item;
    struct Case {
        IFxBase* through;
        long iid;
        void* expected;
    };
    const std::vector<Case> cases = {
        {primary, 0, primary},    {primary, 6, primary},    {primary, 7, properties},
        {properties, 0, primary}, {properties, 6, primary}, {properties, 7, properties},
        {primary, 3, nullptr},    {properties, 2, nullptr}, {primary, -1, nullptr},
    };
    for (const Case& c : cases) {
        // Starts as a non-null value, so a refused query must write null itself.
        void* out = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(c.through->QueryInterface(c.iid, &out), c.expected != nullptr) << c.iid;
        EXPECT_EQ(out, c.expected) << c.iid;
        if (c.expected != nullptr) {
            // Released through the other interface: the count is the object's.
            IFxBase* other = c.through == primary ? static_cast<IFxBase*>(properties) : primary;
            // The query raised the count to 2, so 1 remains. A separate count for each interface
            // would give another number.
            EXPECT_EQ(other->Release(), 1) << c.iid;
        }
    }
    // AddRef returns 0 and not the count. That both calls did count shows in the Release results:
    // from 3 down to 2, 1 and 0.
    EXPECT_EQ(properties->AddRef(), 0);
    EXPECT_EQ(primary->AddRef(), 0);
    EXPECT_EQ(primary->Release(), 2);
    EXPECT_EQ(properties->Release(), 1);
    unsigned long size = 0;
    unsigned char* data = nullptr;
    EXPECT_EQ(primary->GetThumbnailSize(size), FX_E_NOTIMPL);
    EXPECT_EQ(primary->GetThumbnailData(&data, 0), FX_E_NOTIMPL);
    EXPECT_EQ(properties->Release(), 0);
}

TEST_F(MediaItemTest, FolderBitDecidesWhetherItemsList) {
    root_.WriteFile("DCIM/a.jpg", "a");
    root_.WriteFile("b.jpg", "b");
    // The empty extension would let the folder DCIM match too, but the listings below ask for
    // files only.
    DeclareFormats({{u"jpg", 100}, {u"", 200}});
    struct Case {
        unsigned int type;
        FxResult result;
        size_t listed;  // files below the item's folder
    };
    // 0x18 and 0x30 have only the bit 0x10 in common, and both may list, so other bits beside it
    // do no harm.
    for (const Case c :
         {Case{eMediaItemFile, FX_E_NOTIMPL, 0}, Case{0, FX_E_NOTIMPL, 0},
          Case{eMediaItemFolder, FX_OK, 2}, Case{0x18, FX_OK, 2}, Case{0x30, FX_OK, 2}}) {
        // The item DCIM lies in the root. Listing from the root finds DCIM/a.jpg and b.jpg, hence
        // 2; starting inside DCIM would give 1.
        CUSBMediaItem* item = Make("DCIM", c.type);
        // The folder bit is tested before the out-pointer.
        EXPECT_EQ(item->EnumMediaItems(eMediaItemFile, nullptr, false),
                  c.result == FX_OK ? FX_E_INVALIDARG : c.result)
            << c.type;
        // A refused call must leave the pointer as it was, unlike QueryInterface, which sets it to
        // null.
        IEnumMediaItem* listing = reinterpret_cast<IEnumMediaItem*>(0x1);
        EXPECT_EQ(item->EnumMediaItems(eMediaItemFile, &listing, true), c.result) << c.type;
        if (c.result == FX_OK) {
            // The tree listed is the one of the folder that holds the item.
            EXPECT_EQ(DrainAndRelease(listing).size(), c.listed) << c.type;
        } else {
            EXPECT_EQ(listing, reinterpret_cast<IEnumMediaItem*>(0x1)) << c.type;
        }
        EXPECT_EQ(item->Release(), 0);
    }
}

}  // namespace
