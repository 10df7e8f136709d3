/*
 * Checks how the list of file formats is filled from a host and how names are then matched against
 * it. SetSupportedFileFormats pulls formats from an IFileFormat into the static
 * CUSBManager::m_lstFileFormats, and CUSBEnumMediaItem::IsItemCompatible answers from that list.
 * Because the list is shared by the whole process and outlives each manager, a test declares its
 * formats before it classifies names. A scripted host shows what the manager puts into the record
 * it passes and what it carries over from one format to the next.
 */
#include <gtest/gtest.h>

#include <vector>

#include "media/cusb_enum_media_item.h"
#include "plugin/cusb_manager.h"
#include "tests/media_listing/listing_support.h"
#include "tests/support/u16.h"

namespace {

struct Classification {
    const char16_t* name;
    bool compatible;
    // Compared only when compatible is true; otherwise eMediaItemUnknown is expected, whatever
    // stands here.
    unsigned int type;
};

void ExpectClassifications(const std::vector<Classification>& cases) {
    CUSBEnumMediaItem enumerator(eMediaItemFile, UString());
    for (const Classification& c : cases) {
        // 12345 is none of the expected types, so the check shows that the type is written on a
        // mismatch too.
        eMediaItemType type = eMediaItemType{12345};
        // c refers into cases, so the difference of the addresses is the row number.
        EXPECT_EQ(enumerator.IsItemCompatible(P(c.name), type), c.compatible)
            << std::u16string(c.name).size() << " units: row " << &c - cases.data();
        EXPECT_EQ(type, c.compatible ? c.type : eMediaItemUnknown) << "row " << &c - cases.data();
    }
}

TEST(FormatRegistry, FirstMatchingFormatGivesTheType) {
    struct Table {
        std::vector<DeclaredFormat> formats;
        std::vector<Classification> cases;
    };
    // In the first table JPG with 200 can never win, since jpg with 100 stands before it and
    // matches the same names. In the third, "*.jpg" matches a.raw: the text after the star does
    // not narrow the match.
    const std::vector<Table> tables = {
        // Case is folded for A-Z only; the first match wins and duplicates stay.
        {{{u"jpg", 100}, {u"JPG", 200}},
         {{u"IMG_0001.JPG", true, 100},
          {u"a.Jpg", true, 100},
          {u"a.jpeg", false, 0},
          {u".jpg", true, 100},
          {u"README", false, 0}}},
        // "*" matches every name, after the entries before it.
        {{{u"tif", 7}, {u"*", 9}},
         {{u"a.tif", true, 7}, {u"a.TIF", true, 7}, {u"a.raw", true, 9}, {u"README", true, 9}}},
        {{{u"*.jpg", 4}}, {{u"a.raw", true, 4}}},
        // An empty extension matches names without one, and names ending in ".".
        {{{u"", 5}}, {{u"README", true, 5}, {u"photo.", true, 5}, {u"photo.jpg", false, 0}}},
        // The whole last extension is compared; other letters must agree exactly.
        {{{u"gz", 3}, {u"\u00e9", 6}},
         {{u"archive.tar.gz", true, 3},
          {u"archive.gz.tar", false, 0},
          {u"x.\u00e9", true, 6},
          {u"x.\u00c9", false, 0}}},
        {{}, {{u"README", false, 0}, {u"a.jpg", false, 0}}},
    };
    // Each declaration replaces the one before, so the tables do not affect each other. The last
    // table declares nothing, and then even README, which has no extension, is refused.
    for (const Table& table : tables) {
        DeclareFormats(table.formats);
        ExpectClassifications(table.cases);
    }
}

// The null check has to come before the old list is cleared, or a.jpg would no longer be found
// afterwards.
TEST(FormatRegistry, NullEnumeratorIsRefusedAndKeepsTheList) {
    DeclareFormats({{u"jpg", 100}});
    CUSBManager manager;
    EXPECT_EQ(manager.SetSupportedFileFormats(nullptr), FX_E_INVALIDARG);
    ExpectClassifications({{u"a.jpg", true, 100}});
}

TEST(FormatRegistry, EachCallReplacesTheWholeList) {
    DeclareFormats({{u"jpg", 100}, {u"mov", 101}});
    DeclareFormats({{u"raw", 1}, {u"JPG", 2}, {u"raw", 3}});
    const FileFormatList& list = CUSBManager::m_lstFileFormats;
    ASSERT_EQ(list.size(), 3u);
    // Entries are stored as declared: in order, with the repeated raw kept and JPG still in
    // capitals. Case is folded only in matching, so a.jpg finds JPG and gets type 2.
    EXPECT_EQ(list[0].strExtension, U(u"raw"));
    EXPECT_EQ(list[1].strExtension, U(u"JPG"));
    EXPECT_EQ(list[2].eType, 3u);
    ExpectClassifications({{u"a.mov", false, 0}, {u"a.jpg", true, 2}});
}

// A host that records what the plug-in prepared and writes only the fields it is told to.
class PartialHost final : public IFileFormat {
  public:
    bool QueryInterface(long, void**) override { return false; }
    long AddRef() override { return 0; }
    // The host lives on the test's stack, so Release must not delete it.
    long Release() override { return 0; }
    long ResetFormats() override {
        // Counts only resets that come before the first NextFormat; a later one would leave this
        // at 0.
        resetsBeforeFirstFormat += calls == 0 ? 1 : 0;
        return 1;  // a failure here goes unnoticed
    }
    long Reserved5() override { return 0; }
    long Reserved6() override { return 0; }
    long Reserved7() override { return 0; }
    long NextFormat(CProp* record) override {
        auto* format = reinterpret_cast<CPropFileFormat*>(record);
        // The prepared record can be seen only on the first call. After that it holds what this
        // host wrote.
        if (calls == 0) {
            seenKind = format->header.propKind;
            seenSize = format->header.propSize;
            seenType = format->formatType;
            seenExtensionZero = format->formatExt[0] == 0 && format->formatExt[7] == 0;
        }
        // The switch sees the value before the increment, so the first call takes case 0.
        switch (calls++) {
            case 0:  // type only: the extension stays empty
                format->formatType = 50;
                return 0;
            case 1:  // extension only: the type of the previous format stays
                // Index 3 is the literal's own terminator, so the field becomes m, o, v and five
                // zeros.
                for (int i = 0; i < 8; ++i) format->formatExt[i] = u"mov"[i < 3 ? i : 3];
                return 0;
            case 2:  // all eight units, no terminator in the field
                // Whoever reads the field must stop after eight units, since no zero ends the
                // text.
                for (int i = 0; i < 8; ++i) format->formatExt[i] = 'a' + i;
                format->formatType = 60;
                return 0;
            default:
                return -7;  // any non-zero value ends the list
        }
    }
    int calls = 0;
    int resetsBeforeFirstFormat = 0;
    unsigned int seenKind = 0;
    unsigned long seenSize = 0;
    unsigned int seenType = 0;
    bool seenExtensionZero = false;
};

TEST(FormatRegistry, OneRecordIsPreparedAndReused) {
    PartialHost host;
    CUSBManager manager;
    ASSERT_EQ(manager.SetSupportedFileFormats(&host), FX_OK);
    EXPECT_EQ(host.resetsBeforeFirstFormat, 1);
    EXPECT_EQ(host.seenKind, 4u);
    EXPECT_EQ(host.seenSize, 40u);
    EXPECT_EQ(host.seenType, eMediaItemUnknown);
    EXPECT_TRUE(host.seenExtensionZero);
    // Three formats and the call that ended the list.
    EXPECT_EQ(host.calls, 4);
    const FileFormatList& list = CUSBManager::m_lstFileFormats;
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].strExtension, UString());
    EXPECT_EQ(list[0].eType, 50u);
    EXPECT_EQ(list[1].strExtension, U(u"mov"));
    // The second call wrote no type, so the 50 of the first is still in the record. Clearing the
    // record between calls would change this.
    EXPECT_EQ(list[1].eType, 50u);
    EXPECT_EQ(list[2].strExtension, U(u"abcdefgh"));
    EXPECT_EQ(list[2].eType, 60u);
}

}  // namespace
