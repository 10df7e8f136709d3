// Cases a real file system cannot produce on demand, through an in-process FileSystem.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "media/create_media_enumerator.h"
#include "platform/file_system.h"
#include "tests/media_listing/listing_support.h"
#include "tests/support/u16.h"
#include "text/transcode.h"

namespace {

// Delivers a fixed list of entries and answers sizes from a table.
class ScriptedFileSystem final : public FileSystem {
  public:
    // A folder of "" means the root itself. With attributesRead false the entry still reaches the
    // visitor, which has to decide what to do with it.
    struct Entry {
        std::string folder;
        std::string name;
        bool attributesRead;
        bool isFolder;
    };
    std::vector<Entry> entries;
    std::vector<std::string> sizeQueries;  // folder/name of each fresh reading
    std::string walkedRoot;
    // Counts the Folder objects alive now, while mostFoldersOpen keeps the peak and foldersOpened
    // the total, which never goes down. Together they tell a folder held too long from one opened
    // too often.
    int foldersOpen = 0;
    int mostFoldersOpen = 0;
    int foldersOpened = 0;

    // Answers 42 for every name but one that says it vanished.
    class Folder final : public OpenFolder {
      public:
        Folder(ScriptedFileSystem& files, std::string path)
            : files_(files), path_(std::move(path)) {
            // The increment happens inside the call, so the peak already includes this folder:
            // with none open and a peak of 0, both become 1.
            files_.mostFoldersOpen = std::max(files_.mostFoldersOpen, ++files_.foldersOpen);
            ++files_.foldersOpened;
        }
        ~Folder() override { --files_.foldersOpen; }
        // The query is recorded before the answer is chosen, so failed readings are counted too.
        // The identity is filled with size 42 even when false is returned, so a caller that
        // ignored the result would show 42 instead of 0.
        bool Examine(std::string_view name, FileIdentity& identity) override {
            files_.sizeQueries.push_back(path_ + "/" + std::string(name));
            identity = Identity(42, false);
            return name.find("vanished") == std::string::npos;
        }

      private:
        ScriptedFileSystem& files_;
        std::string path_;
    };

    // The size tells the sources apart: the walk passes 9 and a fresh reading 42. The time is 1000
    // from both.
    static FileIdentity Identity(uint64_t size, bool isFolder) {
        FileIdentity identity;
        identity.kind = isFolder ? FileKind::Folder : FileKind::Regular;
        identity.size = size;
        identity.modifiedSeconds = 1000;
        return identity;
    }

    // Entries are visited in the order of the list, without sorting, before the call returns. The
    // tests' expected orders rest on this.
    void WalkTree(const ItemPlace& start, TreeVisitor& visitor) override {
        walkedRoot = start.root;
        for (const Entry& e : entries)
            visitor.Visit(TreeEntry{e.folder, e.name, e.attributesRead, Identity(9, e.isFolder)});
    }
    // The caller owns the folder, and destroying it is what counts as closing it. The folder
    // refers back to this object, so it must not outlive it.
    std::unique_ptr<OpenFolder> OpenFolderAt(const ItemPlace& folder) override {
        return std::make_unique<Folder>(*this, std::string(folder.folder));
    }
    // This and the operations below answer with failure or nothing, so a size of 42 can have come
    // only from Folder::Examine.
    bool ExamineItem(const ItemPlace&, FileIdentity&) override { return false; }
    PathState Examine(const std::string&) override { return {false, false}; }
    std::unique_ptr<SourceItem> OpenSource(const ItemPlace&, const FileIdentity&) override {
        return nullptr;
    }
    Removal RemoveItem(const ItemPlace&, const FileIdentity&) override { return Removal::Refused; }
};

class FakeFileSystemTest : public ::testing::Test {
  protected:
    // EXPECT is used because ASSERT returns without a value, which does not compile in a function
    // that returns a vector.
    std::vector<ListedItem> ListAll(unsigned int mask) {
        IEnumMediaItem* listing = nullptr;
        EXPECT_EQ(CreateMediaItemEnumerator(eMediaItemType{mask}, U(u"/card"), &listing), FX_OK);
        return DrainAndRelease(listing);
    }
    ScriptedFileSystem files_;
    RecordingLog log_;
    // Declared after the objects they point to, the two ScopedService members are destroyed before
    // them.
    ScopedService<FileSystem> fileService_{&files_};
    ScopedService<SystemLog> logService_{&log_};
};

TEST_F(FakeFileSystemTest, EntriesWithoutAttributesAreLoggedAndSkipped) {
    files_.entries = {
        {"", "locked", true, true},  // a folder whose contents could not be read
        {"", "gone.jpg", false, false}, {"DCIM", "a.jpg", true, false},
        {"", "also-gone", false, true}, {"", "b.jpg", true, false},
    };
    // "*" matches every name, so a missing entry cannot be blamed on its format.
    DeclareFormats({{u"*", 1}});
    // Mask 24 lets through the folder "locked" as well as the two files. They keep the order in
    // which the walk delivered them.
    EXPECT_EQ(Names(ListAll(24)), (std::vector<std::u16string>{u"locked", u"a.jpg", u"b.jpg"}));
    EXPECT_EQ(files_.walkedRoot, "/card");
    // One line for the file gone.jpg and one for the folder also-gone: five entries, two skipped,
    // three listed.
    EXPECT_EQ(log_.lines,
              (std::vector<std::string>{"File Attributes Not found", "File Attributes Not found"}));
}

TEST_F(FakeFileSystemTest, EachItemMeasuresItsFileOnceWhenBuilt) {
    files_.entries = {
        {"DCIM", "a.jpg", true, false},
        {"DCIM", "vanished.jpg", true, false},
        {"DCIM", "skip.txt", true, false},
    };
    // Only jpg is declared, so skip.txt must be dropped before anything is measured and must not
    // show up in sizeQueries.
    DeclareFormats({{u"jpg", 1}});
    IEnumMediaItem* listing = nullptr;
    ASSERT_EQ(CreateMediaItemEnumerator(eMediaItemFile, U(u"/card"), &listing), FX_OK);
    EXPECT_TRUE(files_.sizeQueries.empty()) << "listing measures nothing itself";
    const std::vector<ListedItem> items = DrainAndRelease(listing);
    // One query for each listed item, in listing order. The failed reading of vanished.jpg is not
    // tried again.
    EXPECT_EQ(files_.sizeQueries, (std::vector<std::string>{"DCIM/a.jpg", "DCIM/vanished.jpg"}));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].size, 42u);  // the walk's size (9) is replaced by the fresh reading
    EXPECT_EQ(items[0].time, 1000);
    // A failed reading does not remove the item from the listing. Its size is 0, neither the
    // walk's 9 nor the 42 that Examine left in the identity, and GetSize reports the failure.
    EXPECT_EQ(items[1].size, 0u);
    EXPECT_EQ(items[1].sizeResult, FX_E_NOTIMPL);
}

TEST_F(FakeFileSystemTest, RecordNamesAreCutToTheirField) {
    const std::string longName = std::string(300, 'n') + ".jpg";
    const std::string exact = std::string(255, 'e') + ".jpg";  // 259 units and a zero
    files_.entries = {{"", longName, true, false}, {"", exact, true, false}};
    DeclareFormats({{u"jpg", 1}});
    IEnumMediaItem* listing = nullptr;
    ASSERT_EQ(CreateMediaItemEnumerator(eMediaItemFile, U(u"/card"), &listing), FX_OK);
    // Next hands out items in walk order, so the names here must stand in the same order as in
    // entries.
    for (const std::string& name : {longName, exact}) {
        CPropMediaItem record = EmptyRecord();
        record.itemTime = 0x7777;
        // EmptyRecord zeroes the field, which would hide a terminator that Next forgot to write.
        // Filled with 0xAB, each unit that compares equal must have been written.
        std::fill_n(reinterpret_cast<unsigned char*>(record.itemName), sizeof record.itemName,
                    0xAB);
        ASSERT_EQ(listing->Next(&record.header), FX_OK);
        const UString whole = FromUtf8(name);
        // The terminator is counted: 260 units for the exact name, 305 for the long one. Where the
        // field is shorter than that, only the units that fit are compared and no terminator is
        // demanded.
        const size_t copied = std::min<size_t>(whole.size() + 1, kRecordNameUnits);
        EXPECT_TRUE(std::equal(record.itemName, record.itemName + copied, whole.c_str())) << name;
        // The item itself keeps the whole name.
        void* out = nullptr;
        ASSERT_TRUE(record.itemObject->QueryInterface(kIidMediaItemProperties, &out));
        // 400 units leave room for the longer name, 304 units and its zero.
        std::vector<unsigned short> buffer(400);
        EXPECT_EQ(static_cast<IMediaItemProperties*>(out)->GetName(buffer.data(), buffer.size()),
                  FX_OK);
        EXPECT_EQ(UString(buffer.data()), whole);
        // QueryInterface added a reference of its own, so the item is released twice, once through
        // each pointer.
        static_cast<IMediaItemProperties*>(out)->Release();
        record.itemObject->Release();
    }
    EXPECT_EQ(listing->Release(), 0);
}

}  // namespace

namespace {

// The folder of the items being handed out is held open meanwhile, one at a time: a
// descriptor on the card would keep it from being unmounted.
TEST_F(FakeFileSystemTest, HoldsOneFolderOnlyWhileItsItemsAreHandedOut) {
    // The root appears in two separate runs around DCIM, so a listing that holds one folder at a
    // time has to open it twice.
    files_.entries = {
        {"", "a.jpg", true, false},
        {"DCIM", "b.jpg", true, false},
        {"DCIM", "c.jpg", true, false},
        {"", "d.jpg", true, false},
    };
    DeclareFormats({{u"jpg", 1}});
    // Releases each item at once, so that only the listing can be what keeps a folder open.
    const auto next = [](IEnumMediaItem* listing) {
        CPropMediaItem record = EmptyRecord();
        const FxResult result = listing->Next(&record.header);
        if (result == FX_OK)
            record.itemObject->Release();
        return result;
    };
    IEnumMediaItem* listing = nullptr;
    ASSERT_EQ(CreateMediaItemEnumerator(eMediaItemFile, U(u"/card"), &listing), FX_OK);
    EXPECT_EQ(files_.foldersOpen, 0) << "the walk holds nothing once it is done";
    // Open after an item only while the next one lies in the same folder.
    for (const int heldAfter : {0, 1, 0}) {
        // After a.jpg comes DCIM, so the root is closed (0). After b.jpg comes c.jpg from the same
        // folder (1). After c.jpg comes the root again (0).
        ASSERT_EQ(next(listing), FX_OK);
        EXPECT_EQ(files_.foldersOpen, heldAfter) << files_.foldersOpened;
    }
    ASSERT_EQ(next(listing), FX_OK);
    EXPECT_EQ(files_.foldersOpen, 0) << "closed with the last item";
    EXPECT_EQ(files_.foldersOpened, 3);  // the root, DCIM, the root again
    // A peak of 1 means the old folder is closed before the next one is opened.
    EXPECT_EQ(files_.mostFoldersOpen, 1);
    EXPECT_EQ(next(listing), FX_E_ENDOFLIST);
    EXPECT_EQ(listing->Release(), 0);

    // Reset and the last Release give it up too.
    for (const bool reset : {true, false}) {
        ASSERT_EQ(CreateMediaItemEnumerator(eMediaItemFile, U(u"/card"), &listing), FX_OK);
        ASSERT_EQ(next(listing), FX_OK);
        // The second item is b.jpg, after which DCIM stays open for c.jpg. Both rounds start from
        // this state.
        ASSERT_EQ(next(listing), FX_OK);
        ASSERT_EQ(files_.foldersOpen, 1) << "between the two items of DCIM";
        if (reset) {
            // Reset reports that it is not implemented, yet it still closes the folder. The
            // following Next must therefore open DCIM again.
            EXPECT_EQ(listing->Reset(), FX_E_NOTIMPL);
            EXPECT_EQ(files_.foldersOpen, 0);
            ASSERT_EQ(next(listing), FX_OK);  // the cursor stayed: DCIM's last item
        }
        // In the round without Reset, DCIM is still open here, so this Release is what has to
        // close it.
        EXPECT_EQ(listing->Release(), 0);
        EXPECT_EQ(files_.foldersOpen, 0);
    }
}

}  // namespace
