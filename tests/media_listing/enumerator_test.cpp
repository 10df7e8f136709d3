/*
 * Checks the walk that turns a folder tree into a list of media items. A test writes files below
 * root_, declares formats, creates an enumerator with a mask and fetches the items through Next.
 * The moment matters: the tree is read when the enumerator is created, while an item's size is
 * read afresh when the item is fetched. Enumerators and items are counted by reference, and
 * DrainAndRelease and ReadAndRelease give those references up once the values are copied into
 * ListedItem.
 */
#include "media/cusb_enum_media_item.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "media/create_media_enumerator.h"
#include "media/cusb_media_item.h"
#include "tests/media_listing/listing_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/u16.h"
#include "text/transcode.h"

namespace {

// Type values given to the declared formats and expected back on the items. They differ, so an
// item's type shows which format matched it.
constexpr unsigned int kJpg = 100;
constexpr unsigned int kAny = 200;

// GoogleTest builds a new fixture object for each test, so root_ starts empty every time. Formats
// are not held here, so each test declares its own before listing.
class EnumeratorTest : public ::testing::Test {
  protected:
    // Returns an enumerator whose reference the caller owns and has to give up, through
    // DrainAndRelease or Release. The status is checked with EXPECT because ASSERT cannot be used
    // in a function that returns a value, so after a failure the result may be null.
    IEnumMediaItem* List(unsigned int mask, const std::string& relative = "") {
        IEnumMediaItem* listing = nullptr;
        const std::string root = relative.empty() ? root_.str() : root_.str() + "/" + relative;
        EXPECT_EQ(CreateMediaItemEnumerator(eMediaItemType{mask}, FromUtf8(root), &listing), FX_OK);
        return listing;
    }
    std::vector<ListedItem> ListAll(unsigned int mask) { return DrainAndRelease(List(mask)); }
    std::u16string Under(const std::string& relative) const {
        const UString text = FromUtf8(root_.str() + "/" + relative);
        return std::u16string(text.begin(), text.end());
    }
    // A folder is read in no fixed order, so lists are compared sorted. Sorting goes by UTF-16
    // code unit, which puts capitals before small letters: Tool.APP comes before d.jpg.
    static std::vector<std::u16string> SortedNames(const std::vector<ListedItem>& items) {
        std::vector<std::u16string> names = Names(items);
        std::sort(names.begin(), names.end());
        return names;
    }
    TempDir root_;
};

TEST_F(EnumeratorTest, DcimExampleByMask) {
    root_.WriteFile("DCIM/100PHOTO/IMG_0001.JPG", std::string(1234, 'j'));
    root_.WriteFile("DCIM/100PHOTO/NOTES.TXT", "n");
    root_.WriteFile("DCIM/100PHOTO/img_0002.jpg", "i");  // ASCII case of the extension
    struct Case {
        unsigned int mask;
        std::vector<DeclaredFormat> formats;
        std::vector<std::pair<std::u16string, unsigned int>> expected;  // sorted by name
    };
    // Mask 8 selects files, 16 folders and 24 both. With JPG and * declared, IMG_0001.JPG fits
    // both and gets 100 from the exact one, while NOTES.TXT and the folders get 200 from *. The
    // last three rows list nothing, for want of a selecting bit or of a declared format.
    const std::vector<Case> cases = {
        {8, {{u"JPG", kJpg}}, {{u"IMG_0001.JPG", kJpg}, {u"img_0002.jpg", kJpg}}},
        {24,
         {{u"JPG", kJpg}, {u"*", kAny}},
         {{u"100PHOTO", kAny},
          {u"DCIM", kAny},
          {u"IMG_0001.JPG", kJpg},
          {u"NOTES.TXT", kAny},
          {u"img_0002.jpg", kJpg}}},
        {16, {{u"JPG", kJpg}, {u"*", kAny}}, {{u"100PHOTO", kAny}, {u"DCIM", kAny}}},
        {0, {{u"*", kAny}}, {}},
        {24, {}, {}},  // no format declared
        {0x20 | eMediaItemUnknown, {{u"*", kAny}}, {}},
    };
    for (const Case& c : cases) {
        DeclareFormats(c.formats);
        const std::vector<ListedItem> items = ListAll(c.mask);
        std::vector<std::pair<std::u16string, unsigned int>> got;
        for (const ListedItem& item : items) got.emplace_back(item.name, item.type);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.expected) << "mask " << c.mask;
        // Each folder comes before what it holds.
        if ((c.mask & eMediaItemFolder) != 0 && !c.expected.empty()) {
            // Checked on items and not on the sorted copy, because this is about the order in
            // which they were fetched.
            ASSERT_GE(items.size(), 2u);
            EXPECT_EQ(items[0].name, u"DCIM");
            EXPECT_EQ(items[1].name, u"100PHOTO");
        }
        for (const ListedItem& item : items) {
            if (item.name == u"IMG_0001.JPG") {
                EXPECT_EQ(item.absName, Under("DCIM/100PHOTO/IMG_0001.JPG"));
                EXPECT_EQ(item.size, 1234u);
            }
        }
    }
}

TEST_F(EnumeratorTest, HiddenNamesAndEverythingBelowThemAreLeftOut) {
    root_.WriteFile("visible.jpg", "v");
    root_.WriteFile(".hidden.jpg", "h");
    // Neither inside.jpg nor deeper begins with a dot, so their absence shows that .dotdir is not
    // entered.
    root_.WriteFile(".dotdir/inside.jpg", "i");
    root_.WriteFile(".dotdir/deeper/more.jpg", "m");
    root_.WriteFile("DCIM/.trash.jpg", "t");
    root_.WriteFile("DCIM/shown.jpg", "s");
    DeclareFormats({{u"*", kAny}});
    EXPECT_EQ(SortedNames(ListAll(24)),
              (std::vector<std::u16string>{u"DCIM", u"shown.jpg", u"visible.jpg"}));
}

TEST_F(EnumeratorTest, PackagesAreListedButNotEntered) {
    // The case of a package extension does not count: .APP and .Rtfd are packages too. originals,
    // Contents and a.jpg to c.jpg must all be missing from the result.
    root_.WriteFile("Photos.photoslibrary/originals/a.jpg", "a");
    root_.WriteFile("Tool.APP/Contents/b.jpg", "b");
    root_.WriteFile("Notes.Rtfd/c.jpg", "c");
    root_.WriteFile("myapp/d.jpg", "d");   // no package extension: entered
    root_.WriteFile("file.bundle", "e");   // a file, whatever its extension
    root_.WriteFile("x.apps/f.jpg", "f");  // not a package extension
    DeclareFormats({{u"*", kAny}});
    EXPECT_EQ(
        SortedNames(ListAll(24)),
        (std::vector<std::u16string>{u"Notes.Rtfd", u"Photos.photoslibrary", u"Tool.APP", u"d.jpg",
                                     u"f.jpg", u"file.bundle", u"myapp", u"x.apps"}));
}

TEST_F(EnumeratorTest, LinksAreListedAsFilesAndNeverFollowed) {
    root_.WriteFile("real/photo.jpg", std::string(10, 'p'));
    // The link to a folder is named .jpg so that the declared format takes it as a file. If it
    // were followed, photo.jpg would be listed twice.
    std::filesystem::create_directory_symlink(root_.path() / "real",
                                              root_.path() / "folderlink.jpg");
    std::filesystem::create_directory_symlink(root_.path(), root_.path() / "real/loop.jpg");
    std::filesystem::create_symlink(root_.path() / "real/photo.jpg", root_.path() / "alias.jpg");
    std::filesystem::create_symlink(root_.path() / "nowhere", root_.path() / "dangling.jpg");
    DeclareFormats({{u"jpg", kJpg}});
    const std::vector<ListedItem> files = ListAll(8);
    EXPECT_EQ(SortedNames(files),
              (std::vector<std::u16string>{u"alias.jpg", u"dangling.jpg", u"folderlink.jpg",
                                           u"loop.jpg", u"photo.jpg"}));
    for (const ListedItem& item : files) {
        // The item measures the link itself, never what it points to: its target text.
        if (item.name == u"alias.jpg") {
            EXPECT_EQ(item.size, (root_.path() / "real/photo.jpg").string().size());
        }
        if (item.name == u"dangling.jpg") {
            EXPECT_EQ(item.size, (root_.path() / "nowhere").string().size());
        }
    }
    DeclareFormats({{u"*", kAny}});
    EXPECT_EQ(SortedNames(ListAll(16)), (std::vector<std::u16string>{u"real"}));
}

TEST_F(EnumeratorTest, RootsThatCannotBeWalkedListNothing) {
    root_.WriteFile("file.jpg", "f");
    DeclareFormats({{u"*", kAny}});
    // Missing roots and a root that is a file: each gives a valid enumerator with nothing in it,
    // so the caller sees an empty list and not an error.
    for (const std::string relative : {"missing", "file.jpg", "missing/deeper"}) {
        IEnumMediaItem* listing = List(24, relative);
        ASSERT_NE(listing, nullptr);
        EXPECT_TRUE(DrainAndRelease(listing).empty()) << relative;
    }
    IEnumMediaItem* untouched = reinterpret_cast<IEnumMediaItem*>(0x1);
    EXPECT_EQ(CreateMediaItemEnumerator(eMediaItemFile, FromUtf8(root_.str()), nullptr),
              FX_E_INVALIDARG);
    EXPECT_EQ(untouched, reinterpret_cast<IEnumMediaItem*>(0x1));
}

TEST_F(EnumeratorTest, TrailingSlashesOfTheRootAreNotRepeated) {
    root_.WriteFile("a.jpg", "a");
    DeclareFormats({{u"jpg", kJpg}});
    IEnumMediaItem* listing = nullptr;
    // List puts no slashes at the end of the root, so the call is made directly. Joined without
    // care, the item's path would have three slashes before a.jpg.
    ASSERT_EQ(CreateMediaItemEnumerator(eMediaItemFile, FromUtf8(root_.str() + "//"), &listing),
              FX_OK);
    const std::vector<ListedItem> items = DrainAndRelease(listing);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].absName, Under("a.jpg"));
}

TEST_F(EnumeratorTest, FlagChangesNothing) {
    root_.WriteFile("DCIM/100PHOTO/a.jpg", "a");
    root_.WriteFile("DCIM/b.jpg", "b");
    DeclareFormats({{u"*", kAny}});
    const UString folder = FromUtf8(root_.str());
    const UString name = U(u"DCIM");
    std::vector<std::vector<std::u16string>> listings;
    for (bool flag : {false, true}) {
        // The item is counted by reference: made with new, given up with Release and not with
        // delete. folder and name outlive it, so the pointers passed here stay good.
        auto* item = new CUSBMediaItem(name.c_str(), folder.c_str(), 0, 0, eMediaItemFolder);
        IEnumMediaItem* listing = nullptr;
        ASSERT_EQ(item->EnumMediaItems(eMediaItemType{24}, &listing, flag), FX_OK);
        listings.push_back(Names(DrainAndRelease(listing)));
        item->Release();
    }
    // DCIM, 100PHOTO, a.jpg and b.jpg: DCIM itself is in the list, as its contents alone would be
    // three.
    EXPECT_EQ(listings[0].size(), 4u);
    EXPECT_EQ(listings[0], listings[1]);
}

TEST_F(EnumeratorTest, ListingIsASnapshot) {
    const auto gone = root_.WriteFile("gone.jpg", std::string(50, 'g'));
    DeclareFormats({{u"jpg", kJpg}});
    IEnumMediaItem* listing = List(8);
    // This falls between creating and draining: gone.jpg is already in the list, and late.jpg
    // comes too late for it.
    std::filesystem::remove(gone);
    root_.WriteFile("late.jpg", "l");
    const std::vector<ListedItem> items = DrainAndRelease(listing);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, u"gone.jpg");
    EXPECT_EQ(items[0].size, 0u);
    EXPECT_EQ(items[0].sizeResult, FX_E_NOTIMPL);
}

// The fresh size reading of Next goes by the folder's path below the root and tells only of
// the listed file: through a link put in the path, or from another file under the name,
// there is no size to tell.
TEST_F(EnumeratorTest, FreshSizeIsReadOnlyFromTheListedFile) {
    struct Case {
        const char* label;
        void (*change)(const std::filesystem::path& root);
        unsigned long size;
    };
    const Case cases[] = {
        {"unchanged", [](const std::filesystem::path&) {}, 5},
        {"grown",
         [](const std::filesystem::path& root) {
             // The file stays the same one, so its size at the time of Next counts: 9, not the 5
             // bytes it had when listed.
             std::filesystem::resize_file(root / "card/DCIM/IMG.JPG", 9);
         },
         9},
        {"replaced by another file",
         [](const std::filesystem::path& root) {
             // Renamed over it, so that the two never share an inode number.
             std::filesystem::copy_file(root / "outside/IMG.JPG", root / "card/DCIM/NEW");
             std::filesystem::rename(root / "card/DCIM/NEW", root / "card/DCIM/IMG.JPG");
         },
         0},
        {"folder replaced by a link outside",
         [](const std::filesystem::path& root) {
             std::filesystem::rename(root / "card/DCIM", root / "card/OLD");
             // DCIM/IMG.JPG now leads to the 7 bytes of outside/IMG.JPG. A size of 7 would mean
             // that the reading went through the link.
             std::filesystem::create_directory_symlink(root / "outside", root / "card/DCIM");
         },
         0},
    };
    DeclareFormats({{u"jpg", kJpg}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(root_.path() / "card");
        root_.WriteFile("card/DCIM/IMG.JPG", "photo");
        root_.WriteFile("outside/IMG.JPG", "seven b");
        IEnumMediaItem* listing = List(8, "card");
        c.change(root_.path());
        const std::vector<ListedItem> items = DrainAndRelease(listing);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].size, c.size);
    }
}

TEST_F(EnumeratorTest, CursorSurvivesRefusedCalls) {
    root_.WriteFile("a.jpg", "a");
    root_.WriteFile("b.jpg", "b");
    DeclareFormats({{u"jpg", kJpg}});
    IEnumMediaItem* listing = List(8);
    long count = 0;
    EXPECT_EQ(listing->GetCount(&count), FX_OK);
    // The count is not known in advance: the call succeeds and says -1, so a caller has to go on
    // until Next gives no more.
    EXPECT_EQ(count, -1);
    EXPECT_EQ(listing->GetCount(nullptr), FX_E_INVALIDARG);
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_FALSE(listing->QueryInterface(0, &out));
    EXPECT_EQ(out, reinterpret_cast<void*>(0x1));

    std::vector<std::u16string> seen;
    CPropMediaItem first = EmptyRecord();
    ASSERT_EQ(listing->Next(&first.header), FX_OK);
    seen.push_back(ReadAndRelease(first).name);
    EXPECT_EQ(listing->Reset(), FX_E_NOTIMPL);
    // Wrongly sized and null records are refused untouched, the cursor kept.
    auto refuse = [&] {
        for (unsigned long size : {kSourceRecordSize, kMediaItemRecordSize - 1, 0ul}) {
            CPropMediaItem wrong{};
            // A fill other than zero, so that clearing the record shows up as a change too.
            // propSize is set afterwards, or the fill would overwrite it.
            std::fill_n(reinterpret_cast<unsigned char*>(&wrong), sizeof wrong, 0xAB);
            wrong.header.propSize = size;
            const CPropMediaItem before = wrong;
            EXPECT_EQ(listing->Next(&wrong.header), FX_E_INVALIDARG) << size;
            EXPECT_EQ(std::memcmp(&before, &wrong, sizeof wrong), 0) << size;
        }
        EXPECT_EQ(listing->Next(nullptr), FX_E_INVALIDARG);
    };
    // Between the two items: if a refused call moved the cursor, one of the two names would be
    // missing from seen.
    refuse();
    CPropMediaItem second = EmptyRecord();
    second.header.propKind = 0x55;
    ASSERT_EQ(listing->Next(&second.header), FX_OK);
    EXPECT_EQ(second.header.propKind, 0x55u);  // the header is the caller's
    seen.push_back(ReadAndRelease(second).name);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"a.jpg", u"b.jpg"}));
    refuse();  // also at the end
    EXPECT_TRUE(DrainAndRelease(listing).empty());
}

TEST_F(EnumeratorTest, ItemsOutliveTheirEnumerator) {
    root_.WriteFile("a.jpg", "abc");
    DeclareFormats({{u"jpg", kJpg}});
    IEnumMediaItem* listing = List(8);
    // AddRef gives 0 here, not the new count, while Release tells how many references remain: 1,
    // then 0 at the last.
    EXPECT_EQ(listing->AddRef(), 0);
    EXPECT_EQ(listing->Release(), 1);
    CPropMediaItem record = EmptyRecord();
    ASSERT_EQ(listing->Next(&record.header), FX_OK);
    // The enumerator's last reference goes before the item is read, so the item must not lean on
    // it for its size.
    EXPECT_EQ(listing->Release(), 0);
    EXPECT_EQ(ReadAndRelease(record).size, 3u);
}

// Deep folders with names of two-byte characters: the folder text is far beyond 1024 bytes
// of UTF-8 and still converted whole.
TEST_F(EnumeratorTest, LongFolderPathsAreKeptWhole) {
    std::string relative;
    for (int level = 0; level < 12; ++level) {
        relative += std::string(level == 0 ? "" : "/");
        // 50 letters of two bytes make a name of 100 bytes; twelve such names and 11 slashes come
        // to 1211.
        for (int i = 0; i < 50; ++i) relative += "\xc3\xbc";  // ü
    }
    ASSERT_GT(relative.size(), 1024u);
    root_.WriteFile(relative + "/photo.jpg", std::string(777, 'p'));
    // A character beyond the 16-bit range: four bytes in UTF-8 and a pair of units in UTF-16.
    root_.WriteFile(relative + "/\xf0\x9f\x99\x82.jpg", std::string(55, 'e'));  // U+1F642
    DeclareFormats({{u"jpg", kJpg}});
    std::vector<ListedItem> items = ListAll(8);
    ASSERT_EQ(items.size(), 2u);
    std::sort(items.begin(), items.end(),
              [](const ListedItem& a, const ListedItem& b) { return a.size > b.size; });
    EXPECT_EQ(items[0].absName, Under(relative + "/photo.jpg"));
    EXPECT_EQ(items[0].size, 777u);
    EXPECT_EQ(items[1].name, u"\U0001F642.jpg");
    EXPECT_EQ(items[1].absName, Under(relative + "/\xf0\x9f\x99\x82.jpg"));
    EXPECT_EQ(items[1].size, 55u);
}

}  // namespace
