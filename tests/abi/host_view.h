// What the host-view suites share: the built library loaded with dlopen and FxPluginMain, and
// operations called through raw vtable slots numbered as in the contract tables (1-based).
// It deliberately includes none of the library's own headers.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Lets a suite drive the built plugin the way a host does, through the binary interface alone. The
// HostView fixture loads the library and obtains the plugin object. Query then asks an object for
// further interfaces, and CallSlot reaches their operations by slot number. TextAt and ValueAt
// read the records and buffers those calls fill. Objects and their code live in the loaded
// library, so each must be released before the fixture unloads it.
inline constexpr long kOk = 0;
inline constexpr long kNotImpl = 0xC0000003L;
inline constexpr long kNoUI = 0xC0000004L;
inline constexpr long kNotFound = 0xC000000EL;
inline constexpr long kEndOfList = 0xD0000001L;

// Slot numbers of the contract.
enum Slot { kQueryInterface = 1, kAddRef = 2, kRelease = 3 };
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

template <class Result, class... Args>
Result CallSlot(void* object, int slot, Args... args) {
    // The object's first word points to its table. Slots count from 1, so kGetCount = 4 reads
    // table[3].
    void** table = *static_cast<void***>(object);
    // Args are deduced from the call, so the caller must pass exactly the types the slot expects:
    // a plain 0 goes as int, not long.
    auto function = reinterpret_cast<Result (*)(void*, Args...)>(table[slot - 1]);
    return function(object, args...);
}

inline void* Query(void* object, long iid) {
    // Starts non-null so that a refusal must clear it: false with the pointer left at 0x1 fails
    // the check below.
    void* out = reinterpret_cast<void*>(0x1);
    const bool found = CallSlot<bool>(object, kQueryInterface, iid, &out);
    EXPECT_EQ(found, out != nullptr);
    return out;
}

inline long Release(void* object) {
    return CallSlot<long>(object, kRelease);
}

// The UTF-16 text at `at` in a record or buffer, up to its terminator.
inline std::u16string TextAt(const void* base, size_t at = 0) {
    std::u16string text;
    for (;; at += 2) {
        char16_t unit = 0;
        // Copied bytewise because `at` counts bytes and may be unaligned in a packed record.
        // Nothing bounds the loop, so the text must have its zero unit.
        std::memcpy(&unit, static_cast<const unsigned char*>(base) + at, 2);
        if (unit == 0)
            return text;
        text += unit;
    }
}

template <class Value>
Value ValueAt(const unsigned char* record, size_t at) {
    Value value;
    std::memcpy(&value, record + at, sizeof value);
    return value;
}

inline std::u16string Utf16(const std::string& ascii) {
    // Widens char by char, which is right for ASCII only.
    return std::u16string(ascii.begin(), ascii.end());
}

class HostView : public ::testing::Test {
  protected:
    void SetUp() override {
        // RTLD_NOW makes an unresolved symbol fail here rather than in the middle of a test.
        library_ = dlopen(USBSOURCE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        auto entry = reinterpret_cast<bool (*)(void**)>(dlsym(library_, "FxPluginMain"));
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(entry(&plugin_));
        ASSERT_NE(plugin_, nullptr);
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp, so either pointer may still be null.
        if (plugin_ != nullptr) {
            // Zero means the last reference went, so a test must give back every plugin reference
            // it took.
            EXPECT_EQ(Release(plugin_), 0);
        }
        if (library_ != nullptr)
            dlclose(library_);
    }
    void* library_ = nullptr;
    void* plugin_ = nullptr;
};
