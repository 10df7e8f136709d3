// Drives the built library as a host does: dlopen, FxPluginMain, then operations through raw
// vtable slots numbered as in the contract tables (1-based). It deliberately includes none of
// the library's own headers (tests/support only builds fixture trees on disk).
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scoped_env.h"
#include "tests/support/sysroot_fixture.h"
#include "tests/support/temp_dir.h"

// The host's IFileFormat as a host built elsewhere declares it: a class of its own under that
// name (the sanitizer's check of dynamic types compares names), its operations in slot order.
// The plug-in may call only the fourth and the eighth; every call is recorded by its slot.
class IFileFormat {
  public:
    // A virtual's place in this class is its slot, so the order below must stay and no virtual
    // destructor may be added ahead of slot 8: it would shift the later operations away from the
    // numbers the library calls.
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
    // Defined further down because it reads the record with ValueAt, which is declared after this
    // class.
    virtual long NextFormat(unsigned char* record);  // slot 8

    std::vector<int> calls;
    size_t next = 0;

  private:
    // Records the stray call and reports success instead of failing on the spot; the test's
    // comparison of the whole calls list then shows it.
    long Unexpected(int slot) {
        calls.push_back(slot);
        return 0;
    }
};

namespace {

constexpr long kOk = 0;
// Results are compared as a 64-bit long, where these codes are positive; a library returning the
// same 32 bits sign-extended would not match.
constexpr long kNotImpl = 0xC0000003L;
constexpr long kNoUI = 0xC0000004L;
constexpr long kNotFound = 0xC000000EL;
constexpr long kEndOfList = 0xD0000001L;

// Slot numbers of the contract.
enum Slot { kQueryInterface = 1, kAddRef = 2, kRelease = 3 };
// Slots 1 to 3 are common to the plug-in's interfaces, so each interface's own operations start at
// 4. The same number means another operation on another pointer: 4 is kGetPluginName on the
// plug-in but kInit on the manager.
enum PluginSlot { kGetPluginName = 4, kGetPluginType = 5, kGetPluginUID = 6 };
enum ManagerSlot {
    kInit = 4,
    kRegisterEvents = 7,
    kUnregisterEvents = 8,
    kSetFormats = 9,
    kSetAppName = 10
};
enum CapsSlot { kGetPushPull = 4, kGetDetection = 5 };
enum SourceManagerSlot { kEnumSources = 5, kCreateSource = 6 };
enum EnumSlot { kGetCount = 4, kNext = 5, kReset = 6 };
enum SourceSlot { kSourceEnumItems = 4, kAcquireAll = 5, kDeleteAll = 6, kShowUI = 7 };
enum ItemSlot { kItemEnumItems = 4, kAcquire = 5, kDelete = 6, kThumbSize = 7, kThumbData = 8 };
enum PropertySlot { kGetName = 4, kGetAbsName = 5, kGetTime = 6, kGetSize = 7, kGetType = 8 };
enum FormatSlot { kResetFormats = 4, kNextFormat = 8 };

// The first word of the object is its vtable pointer, and under the Itanium C++ ABI the object
// goes in as a hidden first argument, so a plain function pointer can make the call. Slot 4 is
// table[3]. Args are deduced from the call, with no declared parameters to convert to, so the
// caller must spell the exact types: 8u, 260ul, false.
template <class Result, class... Args>
Result CallSlot(void* object, int slot, Args... args) {
    void** table = *static_cast<void***>(object);
    auto function = reinterpret_cast<Result (*)(void*, Args...)>(table[slot - 1]);
    return function(object, args...);
}

// Starts from a non-null pointer, so a refusal that leaves the output untouched fails the check
// that found and non-null agree. A non-null result carries a reference the caller must release.
void* Query(void* object, long iid) {
    void* out = reinterpret_cast<void*>(0x1);
    const bool found = CallSlot<bool>(object, kQueryInterface, iid, &out);
    EXPECT_EQ(found, out != nullptr);
    return out;
}

long Release(void* object) {
    return CallSlot<long>(object, kRelease);
}

// The UTF-16 text at `at` in a record or buffer, up to its terminator.
std::u16string TextAt(const void* base, size_t at = 0) {
    std::u16string text;
    // Stops only at a zero unit and knows no length, so the text must be terminated. The offset
    // counts bytes, hence the step of 2.
    for (;; at += 2) {
        char16_t unit = 0;
        std::memcpy(&unit, static_cast<const unsigned char*>(base) + at, 2);
        if (unit == 0)
            return text;
        text += unit;
    }
}

// Copies bytes instead of casting the pointer, so neither alignment nor aliasing matters. The
// caller's type decides how many bytes are read, 8 for an unsigned long here.
template <class Value>
Value ValueAt(const unsigned char* record, size_t at) {
    Value value;
    std::memcpy(&value, record + at, sizeof value);
    return value;
}

std::u16string Utf16(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

}  // namespace

// Yields one format, JPG as files (8); the record is checked as the contract lays it out.
long IFileFormat::NextFormat(unsigned char* record) {
    calls.push_back(8);
    EXPECT_EQ(ValueAt<unsigned int>(record, 0), 4u);
    EXPECT_EQ(ValueAt<unsigned long>(record, 8), 40u);
    // The first call after a reset sees 0 and fills the record; the second sees 1 and returns
    // non-zero, which ends the list without touching the record.
    if (next++ > 0)
        return 1;
    const char16_t extension[] = u"JPG";
    std::memcpy(record + 16, extension, sizeof extension);
    const unsigned int type = 8;
    std::memcpy(record + 32, &type, sizeof type);
    return 0;
}

namespace {

// Kept at namespace scope because the callback is a plain function pointer with no context
// argument. The test clears it before Acquire, so 100 afterwards must come from that call.
long lastProgress = 0;
bool RecordProgress(long& percent) {
    lastProgress = percent;
    return true;
}

// Each test gets a newly obtained plug-in holding one reference and must release whatever it takes
// beyond that, or the zero expected in TearDown fails.
class HostView : public ::testing::Test {
  protected:
    void SetUp() override {
        // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a test;
        // RTLD_LOCAL keeps the library's names out of the global scope, so tests look them up
        // through library_.
        library_ = dlopen(USBSOURCE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        auto entry = reinterpret_cast<bool (*)(void**)>(dlsym(library_, "FxPluginMain"));
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(entry(&plugin_));
        ASSERT_NE(plugin_, nullptr);
    }
    void TearDown() override {
        // GoogleTest runs this even when an ASSERT in SetUp failed, so either pointer may still be
        // null. The release comes before dlclose because its code lives in the library.
        if (plugin_ != nullptr) {
            EXPECT_EQ(Release(plugin_), 0);
        }
        if (library_ != nullptr)
            dlclose(library_);
    }
    void* library_ = nullptr;
    void* plugin_ = nullptr;
};

TEST_F(HostView, InterfacesShareOneCount) {
    void* manager = Query(plugin_, 2);
    void* capabilities = Query(plugin_, 13);
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(capabilities, nullptr);
    EXPECT_EQ(Query(plugin_, 0), manager);
    EXPECT_EQ(Query(capabilities, 1), plugin_);
    EXPECT_EQ(Query(plugin_, 3), nullptr);
    EXPECT_EQ(Query(plugin_, 7), nullptr);
    // Five references now: the first, and four handed out above.
    EXPECT_EQ(CallSlot<long>(manager, kAddRef), 0);
    // AddRef brought the count to six; releasing through any of the three pointers lowers the same
    // number, down to the reference TearDown gives back.
    EXPECT_EQ(Release(capabilities), 5);
    EXPECT_EQ(Release(manager), 4);
    EXPECT_EQ(Release(plugin_), 3);
    EXPECT_EQ(Release(manager), 2);
    EXPECT_EQ(Release(capabilities), 1);
}

TEST_F(HostView, PluginNameIsWrittenUnitForUnit) {
    const char16_t expected[] = u"ZAD Oredezo Zovedud";
    std::vector<unsigned short> buffer(64, 0xABCD);
    CallSlot<void>(plugin_, kGetPluginName, buffer.data(), 64u);
    for (size_t i = 0; i < 20; ++i) EXPECT_EQ(buffer[i], expected[i]) << i;
    for (size_t i = 20; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xABCD) << i;

    std::fill(buffer.begin(), buffer.end(), 0xABCD);
    CallSlot<void>(plugin_, kGetPluginName, buffer.data(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(buffer[i], expected[i]) << i;
    EXPECT_EQ(buffer[5], 0xABCD);
}

TEST_F(HostView, FixedValuesThroughSlots) {
    EXPECT_EQ(CallSlot<int>(plugin_, kGetPluginType), 3);
    unsigned char uid[16] = {};
    CallSlot<void>(plugin_, kGetPluginUID, &uid);
    auto* exported =
        static_cast<unsigned char*>(dlsym(library_, "_ZN11CUSBManager12m_uidManagerE"));
    ASSERT_NE(exported, nullptr);
    EXPECT_EQ(0, std::memcmp(uid, exported, 16));

    void* manager = Query(plugin_, 2);
    EXPECT_EQ(CallSlot<long>(manager, kInit), kOk);
    EXPECT_EQ(CallSlot<long>(manager, kRegisterEvents, nullptr, 0u), kNotImpl);
    EXPECT_EQ(CallSlot<long>(manager, kUnregisterEvents, nullptr), kNotImpl);
    const char16_t name[] = u"Host 2";
    EXPECT_EQ(CallSlot<long>(manager, kSetAppName, reinterpret_cast<const unsigned short*>(name)),
              kOk);
    Release(manager);

    void* capabilities = Query(plugin_, 13);
    // The starting values differ from the expected 3 and 0, so a slot that returned kOk without
    // writing would be caught.
    unsigned int pushPull = 0, detection = 9;
    EXPECT_EQ(CallSlot<long>(capabilities, kGetPushPull, &pushPull), kOk);
    EXPECT_EQ(CallSlot<long>(capabilities, kGetDetection, &detection), kOk);
    EXPECT_EQ(pushPull, 3u);
    EXPECT_EQ(detection, 0u);
    Release(capabilities);
}

TEST_F(HostView, ExportedStaticsStartAsAtLoad) {
    EXPECT_NE(dlsym(library_, "_ZN11CUSBManager12m_strAppNameB5cxx11E"), nullptr);
    auto* callback = static_cast<void**>(dlsym(library_, "p_callbackRoutine"));
    ASSERT_NE(callback, nullptr);
    EXPECT_EQ(*callback, nullptr);
}

TEST_F(HostView, SourcesThroughSlotsOnAFixtureRoot) {
    TempDir dir;
    SysrootFixture root(dir.path());
    root.AddDisk("sdb", DiskKind::Removable, {"sdb1"});
    const std::string card = root.MakeMountFolder("CARD");
    root.AddMount("/dev/sdb1", "vfat", card);
    const ScopedEnv sysroot("USBSOURCE_SYSROOT", root.root().string());

    void* manager = Query(plugin_, 2);
    void* sources = nullptr;
    ASSERT_EQ(CallSlot<long>(manager, kEnumSources, &sources), kOk);
    long count = 0;
    EXPECT_EQ(CallSlot<long>(sources, kGetCount, &count), kOk);
    EXPECT_EQ(count, 1);

    alignas(8) unsigned char record[3648];
    // The fill shows which bytes the library writes; the size at byte 8 is the one field the test
    // sets before Next.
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
    // Texts start at 16, 536 and 1056, 520 bytes or 260 units apart. The comparison takes in the
    // terminator.
    EXPECT_EQ(0, std::memcmp(record + 536, name, sizeof name));
    EXPECT_EQ(0, std::memcmp(record + 1056, name, sizeof name));
    unsigned int typeAndCaps[2] = {};
    std::memcpy(typeAndCaps, record + 3624, 8);
    EXPECT_EQ(typeAndCaps[0], 6u);
    EXPECT_EQ(typeAndCaps[1], 3u);
    auto* uid = static_cast<unsigned char*>(dlsym(library_, "_ZN11CUSBManager12m_uidManagerE"));
    ASSERT_NE(uid, nullptr);
    EXPECT_EQ(0, std::memcmp(record + 3632, uid, 16));
    EXPECT_EQ(record[3104], 0xA5);  // reserved bytes are never written
    EXPECT_EQ(CallSlot<long>(sources, kNext, record), kEndOfList);
    EXPECT_EQ(CallSlot<long>(sources, kReset), kOk);
    // The enumerator has a count of its own: it reaches zero while the manager is still held.
    EXPECT_EQ(Release(sources), 0);

    void* source = nullptr;
    ASSERT_EQ(CallSlot<long>(manager, kCreateSource, path.c_str(), &source), kOk);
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
    // The fixture root is a subfolder so that the import folder made later lies outside it.
    SysrootFixture root(dir.path() / "root");
    root.AddDisk("sdb", DiskKind::Removable, {"sdb1"});
    const std::string card = root.MakeMountFolder("CARD");
    root.AddMount("/dev/sdb1", "vfat", card);
    const std::filesystem::path photo =
        dir.WriteFile("root/media/CARD/DCIM/IMG_0001.JPG", std::string(1234, 'p'));
    // No format covers txt, so the enumerator must skip this file: the second Next reports the end
    // of the list.
    dir.WriteFile("root/media/CARD/DCIM/notes.txt", "not a format");
    const struct timespec modified[2] = {{1600000000, 0}, {1600000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, photo.c_str(), modified, 0), 0);
    const ScopedEnv sysroot("USBSOURCE_SYSROOT", root.root().string());

    void* manager = Query(plugin_, 2);
    IFileFormat formats;
    ASSERT_EQ(CallSlot<long>(manager, kSetFormats, &formats), kOk);
    // The list is read during the call itself: one reset, one record for JPG, and one more call
    // that ends it.
    EXPECT_EQ(formats.calls, (std::vector<int>{kResetFormats, kNextFormat, kNextFormat}));

    const std::u16string cardPath = Utf16(card);
    void* source = nullptr;
    ASSERT_EQ(CallSlot<long>(manager, kCreateSource, cardPath.c_str(), &source), kOk);
    void* items = nullptr;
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
    // The record hands over one reference to the item: the query for id 6 makes two, and the
    // release after it returns 1. The item also outlives its enumerator, which is released first.
    void* item = ValueAt<void*>(record, 1072);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(CallSlot<long>(items, kNext, record), kEndOfList);
    EXPECT_EQ(Release(items), 0);

    EXPECT_EQ(Query(item, 6), item);
    EXPECT_EQ(Release(item), 1);
    void* properties = Query(item, 7);
    ASSERT_NE(properties, nullptr);
    // A second address that shares the item's count: the query raised it to 2, which is why
    // releasing the properties at the end returns 1 and the item then 0.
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
    EXPECT_EQ(CallSlot<long>(item, kItemEnumItems, 8u, &children, false), kNotImpl);
    // The 7 must survive, since an unimplemented call may not write its output.
    unsigned long thumbnailSize = 7;
    EXPECT_EQ(CallSlot<long>(item, kThumbSize, &thumbnailSize), kNotImpl);
    unsigned char* thumbnail = nullptr;
    EXPECT_EQ(CallSlot<long>(item, kThumbData, &thumbnail, 0ul), kNotImpl);
    EXPECT_EQ(thumbnailSize, 7u);

    const std::filesystem::path copy = dir.MakeDir("imported") / "IMG_0001.JPG";
    const std::u16string copyPath = Utf16(copy.string());
    lastProgress = 0;
    ASSERT_EQ(CallSlot<long>(item, kAcquire, copyPath.c_str(), false, &RecordProgress), kOk);
    EXPECT_EQ(lastProgress, 100);
    EXPECT_EQ(std::filesystem::file_size(copy), 1234u);
    EXPECT_TRUE(std::filesystem::exists(photo));
    // Delete removes the photo from the card, so it has to follow Acquire and the check that
    // copying left the original in place.
    EXPECT_EQ(CallSlot<long>(item, kDelete), kOk);
    EXPECT_FALSE(std::filesystem::exists(photo));

    EXPECT_EQ(Release(properties), 1);
    EXPECT_EQ(Release(item), 0);
    EXPECT_EQ(Release(source), 0);
    Release(manager);
}

// The exported text and date functions, reached by their mangled names as a host links them.
#pragma pack(push, 1)
struct DateRecord {
    unsigned short highSeconds;
    unsigned int lowSeconds;
    unsigned short fraction;
};
#pragma pack(pop)
struct Instant {
    double secondsSince1970;
};

// EXPECT lets this return null after a miss, because ASSERT works only in functions returning
// void. Callers therefore check the pointer before calling it.
template <class Function>
Function Exported(void* library, const char* name) {
    auto* symbol = dlsym(library, name);
    EXPECT_NE(symbol, nullptr) << name;
    return reinterpret_cast<Function>(symbol);
}

TEST_F(HostView, CaseTableAndStringFunctionsThroughExports) {
    const auto* table =
        static_cast<const unsigned short(*)[2]>(dlsym(library_, "gUcsUpperToLowerCase"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[0][0], 0x41);
    EXPECT_EQ(table[0][1], 0x61);
    // Rows hold an upper-case unit and its lower-case one. Row 672 is the last pair and row 673 is
    // the zero pair that ends the table.
    EXPECT_EQ(table[672][0], 0xFF3A);
    EXPECT_EQ(table[673][0], 0);
    EXPECT_EQ(table[673][1], 0);

    auto lowerCase =
        Exported<bool (*)(unsigned short, unsigned short*)>(library_, "_Z14ptucslowerCasetPt");
    auto compare = Exported<int (*)(const unsigned short*, const unsigned short*)>(
        library_, "_Z8ptucscmpPKtS0_");
    ASSERT_TRUE(lowerCase != nullptr && compare != nullptr);
    unsigned short lower = 0;
    EXPECT_TRUE(lowerCase(0x0178, &lower));
    EXPECT_EQ(lower, 0x00FF);
    EXPECT_EQ(compare(nullptr, nullptr), 0);
    const char16_t a[] = u"abc", b[] = u"ABC";
    EXPECT_EQ(compare(reinterpret_cast<const unsigned short*>(a),
                      reinterpret_cast<const unsigned short*>(b)),
              32);
}

TEST_F(HostView, DateConversionThroughTheExportedMember) {
    auto convert = Exported<Instant (*)(void*, const DateRecord*)>(
        library_, "_ZN17CUSBEnumMediaItem23UTCTimeToNSCalendarDateEP11UTCDateTime");
    ASSERT_NE(convert, nullptr);
    const char* saved = std::getenv("TZ");
    const std::string savedZone = saved != nullptr ? saved : "";
    int anyObject = 0;  // the conversion reads nothing of the object it is called on

    setenv("TZ", "GMT0", 1);
    const DateRecord past32Bits = {1, 0, 0};  // 2040-02-06 06:28:16 GMT
    EXPECT_EQ(convert(&anyObject, &past32Bits).secondsSince1970, 2212122496.0);
    // A zone one hour east, set between two calls, moves the next result an hour later.
    setenv("TZ", "STD-1", 1);
    const DateRecord halfSecond = {0, 3600, 32768};
    // 3600 seconds and 32768/65536 give 3600.5 seconds after the start of 1904, moved to the 1970
    // scale by -2082844800; the last 3600 is the zone.
    EXPECT_EQ(convert(&anyObject, &halfSecond).secondsSince1970, -2082844800.0 + 3600.5 + 3600);

    // An unset TZ and an empty one are different settings, so an unset one is removed again, and
    // tzset makes the C library read the restored value.
    if (saved != nullptr)
        setenv("TZ", savedZone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace
