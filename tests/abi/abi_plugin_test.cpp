// The plug-in object as a host sees it: one reference count for its interfaces, its fixed
// values, and the exported statics, text and date functions, reached by their mangled names.
#include <cstdlib>
#include <ctime>
#include <vector>

#include "tests/abi/host_view.h"

namespace {

// The plug-in starts with one reference and four successful queries bring it to five, whichever
// interface is asked. The test gives back all but the first, since the fixture's tear-down
// releases that one and expects zero.
TEST_F(HostView, InterfacesShareOneCount) {
    void* manager = Query(plugin_, 2);
    void* capabilities = Query(plugin_, 13);
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(capabilities, nullptr);
    EXPECT_EQ(Query(plugin_, 0), manager);
    EXPECT_EQ(Query(capabilities, 1), plugin_);
    // A refused id must yield null and leave the count alone; one stray reference here would raise
    // the release results below by one.
    EXPECT_EQ(Query(plugin_, 3), nullptr);
    EXPECT_EQ(Query(plugin_, 7), nullptr);
    // Five references now: the first, and four handed out above.
    EXPECT_EQ(CallSlot<long>(manager, kAddRef), 0);
    // The AddRef call made it six, though it returned 0 and not the count. The releases then go
    // through three different pointers and still count down 5, 4, 3, 2, 1.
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
    // The name has 19 characters, so 20 units are written with the terminator; units 20 to 63 must
    // keep the 0xABCD fill.
    for (size_t i = 0; i < 20; ++i) EXPECT_EQ(buffer[i], expected[i]) << i;
    for (size_t i = 20; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xABCD) << i;

    std::fill(buffer.begin(), buffer.end(), 0xABCD);
    // The last argument counts 16-bit units. With room for 5 the call writes "ZAD O" and no
    // terminator, so a host with a short buffer must not read the result as a terminated string.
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
    // The B5cxx11 part is libstdc++'s ABI tag for its newer std::string; a library built with the
    // older string would export the member under another name.
    EXPECT_NE(dlsym(library_, "_ZN11CUSBManager12m_strAppNameB5cxx11E"), nullptr);
    auto* callback = static_cast<void**>(dlsym(library_, "p_callbackRoutine"));
    ASSERT_NE(callback, nullptr);
    EXPECT_EQ(*callback, nullptr);
}

// The exported text and date functions, reached by their mangled names as a host links them.
#pragma pack(push, 1)
struct DateRecord {
    // Packing puts lowSeconds at byte 2 and makes the record 8 bytes; with default alignment it
    // would sit at byte 4. The two seconds fields form one 48-bit count, and fraction is in
    // 1/65536 of a second.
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
    // The result is the difference at the first unequal unit, 0x61 - 0x41 = 32, so case counts.
    EXPECT_EQ(compare(reinterpret_cast<const unsigned short*>(a),
                      reinterpret_cast<const unsigned short*>(b)),
              32);
}

TEST_F(HostView, DateConversionThroughTheExportedMember) {
    auto convert = Exported<Instant (*)(void*, const DateRecord*)>(
        library_, "_ZN17CUSBEnumMediaItem23UTCTimeToNSCalendarDateEP11UTCDateTime");
    ASSERT_NE(convert, nullptr);
    const char* saved = std::getenv("TZ");
    // Copied because setenv may invalidate the string getenv returned; the pointer itself is used
    // below only to tell an unset TZ from a set one.
    const std::string savedZone = saved != nullptr ? saved : "";
    int anyObject = 0;  // the conversion reads nothing of the object it is called on

    setenv("TZ", "GMT0", 1);
    // highSeconds 1 means 2^32 = 4294967296 seconds from 1904; less the 2082844800 up to 1970,
    // that is 2212122496.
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
