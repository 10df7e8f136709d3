// The slot of every operation in the contract headers, against the host's numbering (1-based).
// Operations that behave alike (the two thumbnail calls, OnLoad and OnUnload, the reserved
// slots of IFileFormat) cannot be told apart by calling them, so their places are read from
// the headers themselves: under the Itanium C++ ABI a pointer to a virtual member holds one
// plus the byte offset of its slot in the virtual table.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "plugin/contract/fx_interfaces.h"

namespace {

template <class Member>
size_t SlotOf(Member member) {
    static_assert(sizeof(Member) == 2 * sizeof(ptrdiff_t));
    ptrdiff_t words[2];
    std::memcpy(words, &member, sizeof words);
    EXPECT_EQ(words[0] % static_cast<ptrdiff_t>(sizeof(void*)), 1) << "not a virtual member";
    EXPECT_EQ(words[1], 0) << "reached through an adjusted base";
    return static_cast<size_t>(words[0] - 1) / sizeof(void*) + 1;
}

struct Expected {
    const char* name;
    size_t slot;
    size_t actual;
};

#define SLOT(interface, operation, number)                                \
    Expected {                                                            \
#interface "::" #operation, number, SlotOf(&interface::operation) \
    }

TEST(ContractSlots, EveryOperationSitsInItsNumberedSlot) {
    const Expected table[] = {
        SLOT(IFxBase, QueryInterface, 1),
        SLOT(IFxBase, AddRef, 2),
        SLOT(IFxBase, Release, 3),
        SLOT(IFxPlugin, GetPluginName, 4),
        SLOT(IFxPlugin, GetPluginType, 5),
        SLOT(IFxPlugin, GetPluginUID, 6),
        SLOT(IFxPlugin, OnLoad, 7),
        SLOT(IFxPlugin, OnUnload, 8),
        SLOT(ISourceManager, Init, 4),
        SLOT(ISourceManager, EnumSources, 5),
        SLOT(ISourceManager, CreateSource, 6),
        SLOT(ISourceManager, RegisterEventCallbackFunc, 7),
        SLOT(ISourceManager, UnRegisterEventCallbackFunc, 8),
        SLOT(ISourceManager, SetSupportedFileFormats, 9),
        SLOT(ISourceManager, SetApplicationName, 10),
        SLOT(ISourceManagerCapabilities, GetPushPullStatus, 4),
        SLOT(ISourceManagerCapabilities, GetSourceDetectionStatus, 5),
        SLOT(IEnumSource, GetCount, 4),
        SLOT(IEnumSource, Next, 5),
        SLOT(IEnumSource, Reset, 6),
        SLOT(IEnumMediaItem, GetCount, 4),
        SLOT(IEnumMediaItem, Next, 5),
        SLOT(IEnumMediaItem, Reset, 6),
        SLOT(ISource, EnumMediaItems, 4),
        SLOT(ISource, AcquireAllMediaItems, 5),
        SLOT(ISource, DeleteAllMediaItems, 6),
        SLOT(ISource, ShowUI, 7),
        SLOT(IMediaItem, EnumMediaItems, 4),
        SLOT(IMediaItem, Acquire, 5),
        SLOT(IMediaItem, Delete, 6),
        SLOT(IMediaItem, GetThumbnailSize, 7),
        SLOT(IMediaItem, GetThumbnailData, 8),
        SLOT(IMediaItemProperties, GetName, 4),
        SLOT(IMediaItemProperties, GetAbsName, 5),
        SLOT(IMediaItemProperties, GetTime, 6),
        SLOT(IMediaItemProperties, GetSize, 7),
        SLOT(IMediaItemProperties, GetType, 8),
        SLOT(IFileFormat, ResetFormats, 4),
        SLOT(IFileFormat, Reserved5, 5),
        SLOT(IFileFormat, Reserved6, 6),
        SLOT(IFileFormat, Reserved7, 7),
        SLOT(IFileFormat, NextFormat, 8),
    };
    for (const Expected& row : table) EXPECT_EQ(row.actual, row.slot) << row.name;
}

}  // namespace
