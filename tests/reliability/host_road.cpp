/*
 * Runs a plug-in through a host's session and checks results and reference counts with non-fatal
 * expectations, so each failure is recorded and the code goes on. The constructor gets the manager
 * from the plug-in and declares the formats. Sources lists paths that Open accepts, List walks an
 * opened source, and Describe fills in each item, which AcquireItem can then copy.
 */
#include "tests/reliability/host_road.h"

#include <gtest/gtest.h>

#include <cstring>

#include "plugin/cusb_manager.h"
#include "tests/support/host_formats.h"
#include "text/transcode.h"
#include "text/ucs_primitives.h"

namespace {

// Stops at the first zero or at capacity, so a field filled to its last unit is not read past its
// end.
std::string Utf8(const unsigned short* text, size_t capacity) {
    size_t length = 0;
    while (length < capacity && text[length] != 0) ++length;
    return ToUtf8(UString(text, length));
}

UString Utf16(const std::string& text) {
    return FromUtf8(text);
}

// Shared by all acquisitions, because the callback takes no context argument; AcquireItem resets
// it before each call.
int g_progressCalls = 0;

bool CountProgress(long& value) {
    EXPECT_EQ(value, 100);
    ++g_progressCalls;
    return false;  // the result is ignored
}

}  // namespace

TestHost::TestHost() {
    FxPluginMain(plugin_.out());
    plugin_->QueryInterface(kIidSourceManager, reinterpret_cast<void**>(manager_.out()));
    HostFormats formats({{u"JPG", kPhotoType}, {u"CR2", kRawType}, {u"MTS", kVideoType}});
    EXPECT_EQ(manager_->SetSupportedFileFormats(&formats), FX_OK);
}

TestHost::~TestHost() {
    // Both interfaces are expected to share one count: 2 drops to 1 here and to 0 on the next
    // line.
    EXPECT_EQ(manager_.Release(), 1);  // the plug-in interface still holds one
    EXPECT_EQ(plugin_.Release(), 0);
}

std::vector<SourceInfo> TestHost::Sources() {
    Ref<IEnumSource> sources;
    EXPECT_EQ(manager_->EnumSources(sources.out()), FX_OK);
    std::vector<SourceInfo> found;
    // The expectation above does not return, so a null enumerator must be caught before Next is
    // called through it.
    if (sources.get() == nullptr)
        return found;
    CPropSource record{};
    // Set once before the first Next; the same record is then reused, so its strings are copied
    // out on each round.
    record.header.propSize = kSourceRecordSize;
    while (sources->Next(&record.header) == FX_OK)
        found.push_back({Utf8(record.sourcePath, kRecordNameUnits),
                         Utf8(record.sourceName, kRecordNameUnits),
                         Utf8(record.sourceDisplayName, kSourceDisplayNameUnits)});
    EXPECT_EQ(sources.Release(), 0);
    return found;
}

Ref<ISource> TestHost::Open(const std::string& sourcePath, FxResult& result) {
    Ref<ISource> source;
    result = manager_->CreateSource(Utf16(sourcePath).c_str(), source.out());
    return source;
}

std::vector<ItemInfo> TestHost::List(ISource* source, eMediaItemType mask) {
    Ref<IEnumMediaItem> items;
    EXPECT_EQ(source->EnumMediaItems(mask, items.out(), false), FX_OK);
    std::vector<ItemInfo> listed;
    if (items.get() == nullptr)
        return listed;
    CPropMediaItem record{};
    record.header.propSize = kMediaItemRecordSize;
    while (items->Next(&record.header) == FX_OK) {
        // Ref takes over the reference in itemObject without adding one, and the ItemInfo releases
        // it when it goes.
        listed.push_back(Describe(Ref<IMediaItem>(record.itemObject), record.itemType));
        EXPECT_EQ(listed.back().name, Utf8(record.itemName, kRecordNameUnits));
    }
    // The listed items are still held here, so a result of 0 also shows that they keep no
    // reference to the enumerator.
    EXPECT_EQ(items.Release(), 0);
    return listed;
}

ItemInfo Describe(Ref<IMediaItem> item, unsigned type) {
    // The parameter is empty after this move, so the calls below go through info.item.
    ItemInfo info{{}, {}, 0, 0, type, std::move(item)};
    Ref<IMediaItemProperties> properties;
    EXPECT_TRUE(info.item->QueryInterface(kIidMediaItemProperties,
                                          reinterpret_cast<void**>(properties.out())));
    if (properties.get() == nullptr)
        return info;
    // Capacities are passed in 16-bit units, not bytes; a getter that fails leaves its string
    // empty.
    unsigned short text[4096];
    if (properties->GetName(text, std::size(text)) == FX_OK)
        info.name = Utf8(text, std::size(text));
    if (properties->GetAbsName(text, std::size(text)) == FX_OK)
        info.absName = Utf8(text, std::size(text));
    // A size of 0 (empty, or unreadable) is reported as not available.
    const FxResult sized = properties->GetSize(info.size);
    EXPECT_EQ(sized, info.size != 0 ? FX_OK : FX_E_NOTIMPL);
    EXPECT_EQ(properties->GetTime(info.time), FX_OK);
    EXPECT_EQ(properties->GetType(), type);
    return info;
}

AcquireOutcome AcquireItem(IMediaItem* item, const std::string& destination, bool deleteAfter) {
    g_progressCalls = 0;
    const FxResult result = item->Acquire(Utf16(destination).c_str(), deleteAfter, CountProgress);
    return {result, g_progressCalls};
}
