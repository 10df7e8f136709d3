// Sources, formats and media items through their slots, on fixture roots: what a host does
// with a card.
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "tests/abi/host_view.h"
#include "tests/support/scoped_env.h"
#include "tests/support/sysroot_fixture.h"
#include "tests/support/temp_dir.h"

// The host's IFileFormat as a host built elsewhere declares it: a class of its own under that
// name (the sanitizer's check of dynamic types compares names), its operations in slot order.
// The plug-in may call only the fourth and the eighth; every call is recorded by its slot.
class IFileFormat {
  public:
    // Slots 1 to 3 stand where the contract has QueryInterface, AddRef and Release, so a plug-in
    // that took a reference to this object would leave a 2 in the call list.
    virtual long Slot1() { return Unexpected(1); }
    virtual long Slot2() { return Unexpected(2); }
    virtual long Slot3() { return Unexpected(3); }
    virtual long ResetFormats() {
        calls.push_back(4);
        next = 0;
        return 0;
    }
    virtual long Slot5() { return Unexpected(5); }
    virtual long Slot6() { return Unexpected(6); }
    virtual long Slot7() { return Unexpected(7); }
    // The record arrives as raw bytes, so the offsets used in the body are the test's own
    // statement of the layout.
    virtual long NextFormat(unsigned char* record);  // slot 8

    std::vector<int> calls;
    size_t next = 0;

  private:
    // Nothing fails here; the stray slot number spoils the exact call list that the media item
    // test compares after SetSupportedFileFormats.
    long Unexpected(int slot) {
        calls.push_back(slot);
        return 0;
    }
};

// Yields one format, JPG as files (8); the record is checked as the contract lays it out.
long IFileFormat::NextFormat(unsigned char* record) {
    calls.push_back(8);
    EXPECT_EQ(ValueAt<unsigned int>(record, 0), 4u);
    EXPECT_EQ(ValueAt<unsigned long>(record, 8), 40u);
    // The first call sees 0 and goes on to fill the record; the second sees 1 and ends the list
    // without touching it.
    if (next++ > 0)
        return 1;
    const char16_t extension[] = u"JPG";
    // Copies 8 bytes, three letters and the terminator, into the 16-byte extension field.
    std::memcpy(record + 16, extension, sizeof extension);
    const unsigned int type = 8;
    std::memcpy(record + 32, &type, sizeof type);
    return 0;
}

namespace {

// The callback is a plain function pointer and cannot carry state, so the value it receives is
// kept in a global.
long lastProgress = 0;
bool RecordProgress(long& percent) {
    lastProgress = percent;
    return true;
}

TEST_F(HostView, SourcesThroughSlotsOnAFixtureRoot) {
    TempDir dir;
    SysrootFixture root(dir.path());
    root.AddDisk("sdb", DiskKind::Removable, {"sdb1"});
    const std::string card = root.MakeMountFolder("CARD");
    root.AddMount("/dev/sdb1", "vfat", card);
    // Must be set before EnumSources, because the volumes are scanned once, inside that call.
    const ScopedEnv sysroot("USBSOURCE_SYSROOT", root.root().string());

    void* manager = Query(plugin_, 2);
    void* sources = nullptr;
    ASSERT_EQ(CallSlot<long>(manager, kEnumSources, &sources), kOk);
    long count = 0;
    EXPECT_EQ(CallSlot<long>(sources, kGetCount, &count), kOk);
    EXPECT_EQ(count, 1);

    alignas(8) unsigned char record[3648];
    // The filler makes any byte the plug-in leaves alone recognisable afterwards. It has to come
    // before the size is stored, or it would wipe out the propSize that Next checks.
    std::memset(record, 0xA5, sizeof record);
    const unsigned long size = 3648;
    std::memcpy(record + 8, &size, 8);
    ASSERT_EQ(CallSlot<long>(sources, kNext, record), kOk);
    std::u16string path;
    for (size_t at = 16;; at += 2) {
        char16_t unit = 0;
        std::memcpy(&unit, record + at, 2);
        if (unit == 0)
            break;
        path += unit;
    }
    EXPECT_EQ(path, std::u16string(card.begin(), card.end()));  // the fixture path is ASCII
    const char16_t name[] = u"CARD";
    // The 10 bytes compared include the terminator, so a longer name that merely begins with CARD
    // would fail.
    EXPECT_EQ(0, std::memcmp(record + 536, name, sizeof name));
    EXPECT_EQ(0, std::memcmp(record + 1056, name, sizeof name));
    unsigned int typeAndCaps[2] = {};
    // One 8-byte copy takes both neighbouring fields, the type at 3624 and the capabilities at
    // 3628.
    std::memcpy(typeAndCaps, record + 3624, 8);
    EXPECT_EQ(typeAndCaps[0], 6u);
    EXPECT_EQ(typeAndCaps[1], 3u);
    // The mangled name finds the exported static itself, which ties the record's identifier to the
    // library's public symbol.
    auto* uid = static_cast<unsigned char*>(dlsym(library_, "_ZN11CUSBManager12m_uidManagerE"));
    ASSERT_NE(uid, nullptr);
    EXPECT_EQ(0, std::memcmp(record + 3632, uid, 16));
    EXPECT_EQ(record[3104], 0xA5);  // reserved bytes are never written
    // The size field is still in the record from before, so the answer is the end of the list and
    // not a refused argument.
    EXPECT_EQ(CallSlot<long>(sources, kNext, record), kEndOfList);
    EXPECT_EQ(CallSlot<long>(sources, kReset), kOk);
    EXPECT_EQ(Release(sources), 0);

    void* source = nullptr;
    // The enumerator is already gone; the path copied from its record is enough, as CreateSource
    // makes its own scan.
    ASSERT_EQ(CallSlot<long>(manager, kCreateSource, path.c_str(), &source), kOk);
    // This query adds a second reference, while the refused one for identifier 0 adds none. The
    // two releases below therefore answer 1 and then 0.
    EXPECT_EQ(Query(source, 3), source);
    EXPECT_EQ(Query(source, 0), nullptr);
    unsigned long items = 0;
    EXPECT_EQ(CallSlot<long>(source, kAcquireAll, 8u, path.c_str(), &items, false, nullptr),
              kNotImpl);
    EXPECT_EQ(CallSlot<long>(source, kDeleteAll, 8u, &items, nullptr), kNotImpl);
    EXPECT_EQ(CallSlot<long>(source, kShowUI, nullptr, nullptr), kNoUI);
    EXPECT_EQ(Release(source), 1);
    EXPECT_EQ(Release(source), 0);
    EXPECT_EQ(CallSlot<long>(manager, kCreateSource, u"/nowhere", &source), kNotFound);
    Release(manager);
}

// Formats, items, their properties, acquire and delete: each slot does what only it does, so a
// slot moved in the library's view of the contract fails here.
TEST_F(HostView, MediaItemsThroughSlotsOnAFixtureCard) {
    TempDir dir;
    SysrootFixture root(dir.path() / "root");
    root.AddDisk("sdb", DiskKind::Removable, {"sdb1"});
    const std::string card = root.MakeMountFolder("CARD");
    root.AddMount("/dev/sdb1", "vfat", card);
    const std::filesystem::path photo =
        dir.WriteFile("root/media/CARD/DCIM/IMG_0001.JPG", std::string(1234, 'p'));
    // Matches no declared format, so the photo must be the only item before the end of the list.
    dir.WriteFile("root/media/CARD/DCIM/notes.txt", "not a format");
    const struct timespec modified[2] = {{1600000000, 0}, {1600000000, 0}};
    // Runs after the file is written, since writing would move the modification time again. The
    // second entry of the pair is the modification time.
    ASSERT_EQ(utimensat(AT_FDCWD, photo.c_str(), modified, 0), 0);
    const ScopedEnv sysroot("USBSOURCE_SYSROOT", root.root().string());

    void* manager = Query(plugin_, 2);
    IFileFormat formats;
    ASSERT_EQ(CallSlot<long>(manager, kSetFormats, &formats), kOk);
    // One reset, one call that yields JPG and one that ends the list: 4, 8, 8.
    EXPECT_EQ(formats.calls, (std::vector<int>{kResetFormats, kNextFormat, kNextFormat}));

    const std::u16string cardPath = Utf16(card);
    void* source = nullptr;
    ASSERT_EQ(CallSlot<long>(manager, kCreateSource, cardPath.c_str(), &source), kOk);
    void* items = nullptr;
    // The mask 8 asks for files only, so the DCIM folder is searched but not listed itself.
    ASSERT_EQ(CallSlot<long>(source, kSourceEnumItems, 8u, &items, false), kOk);
    long count = 0;
    EXPECT_EQ(CallSlot<long>(items, kGetCount, &count), kOk);
    EXPECT_EQ(count, -1);  // the item enumerator offers no count
    EXPECT_EQ(CallSlot<long>(items, kReset), kNotImpl);

    alignas(8) unsigned char record[1080] = {};
    const unsigned long size = 1080;
    std::memcpy(record + 8, &size, 8);
    ASSERT_EQ(CallSlot<long>(items, kNext, record), kOk);
    EXPECT_EQ(ValueAt<unsigned int>(record, 16), 3u);
    EXPECT_EQ(ValueAt<unsigned int>(record, 20), 8u);
    EXPECT_EQ(TextAt(record, 24), u"IMG_0001.JPG");
    EXPECT_EQ(TextAt(record, 544), u"");
    EXPECT_EQ(ValueAt<long long>(record, 1064), 1600000000);
    // The item's one reference now belongs to the test. The item is used long after the enumerator
    // is released, which shows that it does not depend on it.
    void* item = ValueAt<void*>(record, 1072);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(CallSlot<long>(items, kNext, record), kEndOfList);
    EXPECT_EQ(Release(items), 0);

    EXPECT_EQ(Query(item, 6), item);
    EXPECT_EQ(Release(item), 1);
    void* properties = Query(item, 7);
    ASSERT_NE(properties, nullptr);
    // The properties are another interface of the same object, at a different address but with the
    // same count; that is why the last two releases of the item answer 1 and 0.
    EXPECT_NE(properties, item);
    unsigned short text[260] = {};
    EXPECT_EQ(CallSlot<long>(properties, kGetName, text, 260ul), kOk);
    EXPECT_EQ(TextAt(text), u"IMG_0001.JPG");
    EXPECT_EQ(CallSlot<long>(properties, kGetAbsName, text, 260ul), kOk);
    EXPECT_EQ(TextAt(text), cardPath + u"/DCIM/IMG_0001.JPG");
    long long time = 0;
    EXPECT_EQ(CallSlot<long>(properties, kGetTime, &time), kOk);
    EXPECT_EQ(time, 1600000000);
    unsigned long bytes = 0;
    EXPECT_EQ(CallSlot<long>(properties, kGetSize, &bytes), kOk);
    EXPECT_EQ(bytes, 1234u);
    EXPECT_EQ(CallSlot<unsigned int>(properties, kGetType), 8u);

    void* children = nullptr;
    // The item's type is 8, without the folder bit 0x10, so listing below it is refused.
    EXPECT_EQ(CallSlot<long>(item, kItemEnumItems, 8u, &children, false), kNotImpl);
    // The 7 is a marker: the refused call must leave it unchanged, as checked below.
    unsigned long thumbnailSize = 7;
    EXPECT_EQ(CallSlot<long>(item, kThumbSize, &thumbnailSize), kNotImpl);
    unsigned char* thumbnail = nullptr;
    EXPECT_EQ(CallSlot<long>(item, kThumbData, &thumbnail, 0ul), kNotImpl);
    EXPECT_EQ(thumbnailSize, 7u);

    // MakeDir comes first because Acquire needs the destination's folder to exist.
    const std::filesystem::path copy = dir.MakeDir("imported") / "IMG_0001.JPG";
    const std::u16string copyPath = Utf16(copy.string());
    lastProgress = 0;
    // deleteAfter is false, so the original must survive the copy; only the separate Delete below
    // removes it.
    ASSERT_EQ(CallSlot<long>(item, kAcquire, copyPath.c_str(), false, &RecordProgress), kOk);
    EXPECT_EQ(lastProgress, 100);
    EXPECT_EQ(std::filesystem::file_size(copy), 1234u);
    EXPECT_TRUE(std::filesystem::exists(photo));
    EXPECT_EQ(CallSlot<long>(item, kDelete), kOk);
    EXPECT_FALSE(std::filesystem::exists(photo));

    // The file is gone by now, but the object still counts its references as before.
    EXPECT_EQ(Release(properties), 1);
    EXPECT_EQ(Release(item), 0);
    EXPECT_EQ(Release(source), 0);
    Release(manager);
}

}  // namespace
