// Opening a source by its identifier, and the source object itself.
#include <gtest/gtest.h>

#include "tests/support/u16.h"
#include "tests/volumes/volume_core_fixture.h"
#include "text/transcode.h"
#include "volumes/cusb_source.h"

namespace {

// Five mounted volumes, of which two must be refused: one by its listing as ext4 on sda1, one
// because its device is not removable. The order matters, as a later test removes the stick by its
// position.
class CreateSourceTest : public VolumeCoreTest {
  protected:
    void SetUp() override {
        AddVolume({"/media/Card Ä"});
        AddVolume({"/media/stick"});
        AddVolume({"/media/disk", "ext4", "/dev/sda1"});  // mounted, not accepted
        AddVolume({"/media/fixed", "msdos", "/dev/sda2"});
        services_.devices["sda2"] = false;
        AddVolume(
            {"/media/OLD\xE9"
             "CAM"});  // not UTF-8: its text drops the byte
    }
};

TEST_F(CreateSourceTest, FindsListedVolumesFoldingOnlyAsciiCase) {
    struct Case {
        const char16_t* identifier;
        FxResult expected;
        const char* mountPoint;  // the bytes the source reaches its volume by
    };
    // Identifiers must match in full, so a trailing slash or a missing letter finds nothing. The
    // last volume reads as "/media/OLDCAM" once the stray byte is dropped, so "/media/oldcam"
    // matches by folding; the mount point keeps the original bytes, which could not be rebuilt
    // from the text.
    const Case cases[] = {
        {u"/media/stick", FX_OK, "/media/stick"},
        {u"/MEDIA/Stick", FX_OK, "/media/stick"},
        {u"/media/card Ä", FX_OK, "/media/Card Ä"},
        {u"/media/oldcam", FX_OK,
         "/media/OLD\xE9"
         "CAM"},
        {u"/media/Card ä", FX_E_NOTFOUND, ""},  // no folding outside A to Z
        {u"/media/stick/", FX_E_NOTFOUND, ""},
        {u"/media/stic", FX_E_NOTFOUND, ""},
        {u"", FX_E_NOTFOUND, ""},
        {u"/media/disk", FX_E_NOTFOUND, ""},
        {u"/media/fixed", FX_E_NOTFOUND, ""},
    };
    for (const Case& c : cases) {
        // A marker that isn't null, so a failing call that merely cleared the pointer would be
        // noticed.
        ISource* source = reinterpret_cast<ISource*>(0x1);
        EXPECT_EQ(manager_.CreateSource(P(c.identifier), &source), c.expected)
            << ToUtf8(U(c.identifier));
        if (c.expected != FX_OK) {
            EXPECT_EQ(source, reinterpret_cast<ISource*>(0x1));  // untouched on failure
            continue;
        }
        // The root is the caller's text, letter case included.
        EXPECT_EQ(static_cast<CUSBSource*>(source)->RootPath(), U(c.identifier));
        EXPECT_EQ(static_cast<CUSBSource*>(source)->MountPoint(), c.mountPoint);
        // Zero means that the caller held the only reference; the source must not be used
        // afterwards.
        EXPECT_EQ(source->Release(), 0);
    }
}

TEST_F(CreateSourceTest, EveryLookupScansAnew) {
    ISource* source = nullptr;
    ASSERT_EQ(manager_.CreateSource(P(u"/media/stick"), &source), FX_OK);
    EXPECT_EQ(source->Release(), 0);
    // Index 1 is the second volume added in SetUp.
    services_.volumes.erase(services_.volumes.begin() + 1);  // the stick is pulled out
    EXPECT_EQ(manager_.CreateSource(P(u"/media/stick"), &source), FX_E_NOTFOUND);
    // One scan per call, so no list is kept between lookups.
    EXPECT_EQ(services_.calls.scans, 2);
}

TEST_F(CreateSourceTest, RefusesNullArgumentsWithoutScanning) {
    ISource* source = nullptr;
    EXPECT_EQ(manager_.CreateSource(P(u"/media/stick"), nullptr), FX_E_INVALIDARG);
    EXPECT_EQ(manager_.CreateSource(nullptr, &source), FX_E_INVALIDARG);
    // Arguments are checked before any scan begins.
    EXPECT_EQ(services_.calls.scans, 0);
}

TEST_F(CreateSourceTest, NothingMountedGivesNotFound) {
    services_.volumes.clear();
    ISource* source = nullptr;
    EXPECT_EQ(manager_.CreateSource(P(u"/media/stick"), &source), FX_E_NOTFOUND);
    // A scan that can't start gives the same answer as an empty list, so callers can't tell the
    // two apart.
    services_.scanFails = true;
    EXPECT_EQ(manager_.CreateSource(P(u"/media/stick"), &source), FX_E_NOTFOUND);
    EXPECT_EQ(source, nullptr);
}

TEST(CUSBSource, AnswersOnlyTheSourceIdentifier) {
    auto* source = new CUSBSource(U(u"/media/stick"), "/media/stick");
    void* out = nullptr;
    EXPECT_TRUE(source->QueryInterface(kIidSource, &out));
    EXPECT_EQ(out, static_cast<ISource*>(source));
    // Refused identifiers include both neighbours of 3, zero and a negative one. Unlike
    // CreateSource, QueryInterface must clear the output when it refuses.
    for (const long iid : {0L, 1L, 2L, 6L, 7L, 13L, -3L}) {
        out = reinterpret_cast<void*>(0x1);
        EXPECT_FALSE(source->QueryInterface(iid, &out)) << iid;
        EXPECT_EQ(out, nullptr) << iid;
    }
    // AddRef answers 0, not the new count. The count starts at 1 and reaches 3 here, which the
    // three Release calls take down to 2, 1 and 0.
    EXPECT_EQ(source->AddRef(), 0);
    EXPECT_EQ(source->Release(), 2);  // QueryInterface(3) and AddRef each added one
    EXPECT_EQ(source->Release(), 1);
    EXPECT_EQ(source->Release(), 0);
}

TEST(CUSBSource, WholeSourceOperationsAreNotOffered) {
    CUSBSource source(U(u"/media/stick"), "/media/stick");
    // A starting value other than zero shows that the refused calls leave the caller's count
    // alone.
    unsigned long count = 7;
    EXPECT_EQ(source.AcquireAllMediaItems(eMediaItemFile, P(u"/tmp"), count, true, nullptr),
              FX_E_NOTIMPL);
    EXPECT_EQ(source.DeleteAllMediaItems(eMediaItemFile, count, nullptr), FX_E_NOTIMPL);
    EXPECT_EQ(count, 7u);
    EXPECT_EQ(source.ShowUI(nullptr, nullptr), FX_E_NOUI);
    // Listing differs from the calls above: the null output pointer is reported as a bad argument,
    // not as an unsupported operation.
    EXPECT_EQ(source.EnumMediaItems(eMediaItemFile, nullptr, false), FX_E_INVALIDARG);
}

}  // namespace
