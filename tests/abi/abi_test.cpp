// Drives the built library as a host does: dlopen, FxPluginMain, then operations through raw
// vtable slots numbered as in the contract tables (1-based). It deliberately includes none of
// the library's own headers (tests/support only builds fixture trees on disk).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "tests/support/scoped_env.h"
#include "tests/support/sysroot_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr long kOk = 0;
constexpr long kNotImpl = 0xC0000003L;
constexpr long kNoUI = 0xC0000004L;
constexpr long kNotFound = 0xC000000EL;
constexpr long kEndOfList = 0xD0000001L;

// Slot numbers of the contract.
enum Slot { kQueryInterface = 1, kAddRef = 2, kRelease = 3 };
enum PluginSlot { kGetPluginName = 4, kGetPluginType = 5, kGetPluginUID = 6 };
enum ManagerSlot { kInit = 4, kRegisterEvents = 7, kUnregisterEvents = 8, kSetAppName = 10 };
enum CapsSlot { kGetPushPull = 4, kGetDetection = 5 };
enum SourceManagerSlot { kEnumSources = 5, kCreateSource = 6 };
enum EnumSlot { kGetCount = 4, kNext = 5, kReset = 6 };
enum SourceSlot { kAcquireAll = 5, kDeleteAll = 6, kShowUI = 7 };

template <class Result, class... Args>
Result CallSlot(void* object, int slot, Args... args) {
    void** table = *static_cast<void***>(object);
    auto function = reinterpret_cast<Result (*)(void*, Args...)>(table[slot - 1]);
    return function(object, args...);
}

void* Query(void* object, long iid) {
    void* out = reinterpret_cast<void*>(0x1);
    const bool found = CallSlot<bool>(object, kQueryInterface, iid, &out);
    EXPECT_EQ(found, out != nullptr);
    return out;
}

long Release(void* object) {
    return CallSlot<long>(object, kRelease);
}

class HostView : public ::testing::Test {
  protected:
    void SetUp() override {
        library_ = dlopen(USBSOURCE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        auto entry = reinterpret_cast<bool (*)(void**)>(dlsym(library_, "FxPluginMain"));
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(entry(&plugin_));
        ASSERT_NE(plugin_, nullptr);
    }
    void TearDown() override {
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
    EXPECT_EQ(convert(&anyObject, &halfSecond).secondsSince1970, -2082844800.0 + 3600.5 + 3600);

    if (saved != nullptr)
        setenv("TZ", savedZone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace
