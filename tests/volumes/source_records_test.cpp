// The source records Next writes, and the enumerator's cursor and count.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "tests/volumes/volume_core_fixture.h"
#include "text/transcode.h"
#include "volumes/cusb_enum_source.h"

namespace {

// Each test adds its volumes first and then calls Enumerate, because an enumerator keeps the list
// it was made with. The test must release the reference it gets.
class SourceRecordsTest : public VolumeCoreTest {
  protected:
    // A fresh enumerator over the volumes added so far; one reference, the test's.
    IEnumSource* Enumerate() {
        IEnumSource* sources = nullptr;
        EXPECT_EQ(manager_.EnumSources(&sources), FX_OK);
        return sources;
    }
};

// A record filled with a pattern, to see which bytes Next writes.
struct PatternRecord {
    PatternRecord() {
        std::memset(bytes, 0xA5, sizeof bytes);
        // Next refuses a record whose propSize is not exactly this size, so it is the one field
        // that must not keep the pattern.
        header()->propSize = kSourceRecordSize;
    }
    CProp* header() { return reinterpret_cast<CProp*>(bytes); }
    // The offset counts bytes while the result is read in 16-bit units.
    const unsigned short* Units(size_t offset) const {
        return reinterpret_cast<const unsigned short*>(bytes + offset);
    }
    // The buffer is read as a CProp and as 16-bit units, so it needs their alignment, which a
    // plain byte array would not promise.
    alignas(8) unsigned char bytes[kSourceRecordSize];
};

// Offsets are in bytes and follow from the field sizes: 16 + 260 * 2 = 536, 536 + 260 * 2 = 1056,
// and 1056 + 1024 * 2 = 3104. As plain numbers they do not move with the struct, so a changed
// layout fails the tests.
constexpr size_t kPathOffset = 16, kNameOffset = 536, kDisplayOffset = 1056;
constexpr size_t kReservedOffset = 3104, kTypeOffset = 3624, kCapsOffset = 3628;
// The id takes 16 bytes and ends the record at 3648, the size between the refused 3647 and 3649.
constexpr size_t kUidOffset = 3632;

TEST_F(SourceRecordsTest, NextWritesEachFieldAtItsOffsetAndNothingElse) {
    AddVolume({"/media/user/CARD", "msdos", "/dev/sdb1", "My Card"});
    IEnumSource* sources = Enumerate();
    PatternRecord record;
    ASSERT_EQ(sources->Next(record.header()), FX_OK);

    EXPECT_EQ(FieldText(record.Units(kPathOffset), 260), FromUtf8("/media/user/CARD"));
    EXPECT_EQ(FieldText(record.Units(kNameOffset), 260), FromUtf8("My Card"));
    EXPECT_EQ(FieldText(record.Units(kDisplayOffset), 1024), FromUtf8("My Card"));
    unsigned int type = 0, caps = 0;
    std::memcpy(&type, record.bytes + kTypeOffset, 4);
    std::memcpy(&caps, record.bytes + kCapsOffset, 4);
    EXPECT_EQ(type, 6u);
    EXPECT_EQ(caps, 3u);
    EXPECT_EQ(0, std::memcmp(record.bytes + kUidOffset, CUSBManager::m_uidManager, 16));

    // The header's kind and padding, the bytes after each terminator and the reserved block
    // keep the caller's pattern.
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(record.bytes[i], 0xA5) << i;
    // The path has 16 units and the name 7, each with one terminator: the path ends at 16 + 34 =
    // 50, the name at 536 + 16 = 552 and the display name at 1056 + 16 = 1072.
    const size_t pathEnd = kPathOffset + 2 * (16 + 1), nameEnd = kNameOffset + 2 * (7 + 1);
    const size_t displayEnd = kDisplayOffset + 2 * (7 + 1);
    for (size_t i = pathEnd; i < kNameOffset; ++i) ASSERT_EQ(record.bytes[i], 0xA5) << i;
    for (size_t i = nameEnd; i < kDisplayOffset; ++i) ASSERT_EQ(record.bytes[i], 0xA5) << i;
    // This range runs up to the type field, so it covers the reserved block as well as the rest of
    // the display name.
    for (size_t i = displayEnd; i < kTypeOffset; ++i) ASSERT_EQ(record.bytes[i], 0xA5) << i;
    EXPECT_LT(displayEnd, kReservedOffset);
    EXPECT_EQ(sources->Release(), 0);
}

// The texts are compared by fixed unit counts, since FieldText would hide a terminator written too
// early. A name of 300 units overflows the 260 of the name field but fits the display field, so it
// takes 1100 to overflow that one.
TEST_F(SourceRecordsTest, LongTextsAreCutToTheirFieldsWithoutTerminator) {
    const std::string longName(300, 'n');
    const std::string hugeName(1100, 'h');
    const std::string longPath = "/" + std::string(299, 'p');
    AddVolume({longPath, "msdos", "/dev/sdb1", longName});
    AddVolume({"/media/user/H", "msdos", "/dev/sdb1", hugeName});
    IEnumSource* sources = Enumerate();

    PatternRecord record;
    ASSERT_EQ(sources->Next(record.header()), FX_OK);
    // 260 units each, no terminator inside the field; the display name holds all 300.
    EXPECT_EQ(UString(record.Units(kPathOffset), 260), FromUtf8(longPath.substr(0, 260)));
    EXPECT_EQ(UString(record.Units(kNameOffset), 260), FromUtf8(longName.substr(0, 260)));
    EXPECT_EQ(UString(record.Units(kDisplayOffset), 301), FromUtf8(longName) + UString(1, 0));

    // The record is reused, and its reserved block still holds the pattern. A terminator after
    // 1024 display units would land on byte 3104, the first byte of that block.
    ASSERT_EQ(sources->Next(record.header()), FX_OK);
    EXPECT_EQ(UString(record.Units(kDisplayOffset), 1024), FromUtf8(hugeName.substr(0, 1024)));
    EXPECT_EQ(record.bytes[kReservedOffset], 0xA5);  // the display name stops at its field
    EXPECT_EQ(sources->Release(), 0);
}

TEST_F(SourceRecordsTest, BadRecordsAreRefusedBeforeTheEndOfListAndLeftUntouched) {
    AddVolume({"/media/user/A"});
    IEnumSource* sources = Enumerate();
    // 3647 and 3649 lie one byte to either side of the accepted size, so a mere minimum or maximum
    // check would let one of them through.
    for (const unsigned long size : {0ul, 3647ul, 3649ul, 1080ul}) {
        PatternRecord record;
        record.header()->propSize = size;
        EXPECT_EQ(sources->Next(record.header()), FX_E_INVALIDARG) << size;
        EXPECT_EQ(record.bytes[kPathOffset], 0xA5) << size;
    }
    EXPECT_EQ(sources->Next(nullptr), FX_E_INVALIDARG);

    // The cursor did not move: the one entry is still to come.
    PatternRecord record;
    ASSERT_EQ(sources->Next(record.header()), FX_OK);
    record.header()->propSize = 3647;
    EXPECT_EQ(sources->Next(record.header()), FX_E_INVALIDARG);  // also at the end
    // A record of the right size is needed to see the end of the list, because the size is checked
    // first.
    PatternRecord atEnd;
    EXPECT_EQ(sources->Next(atEnd.header()), FX_E_ENDOFLIST);
    EXPECT_EQ(atEnd.bytes[kPathOffset], 0xA5);
    EXPECT_EQ(sources->Release(), 0);
}

// The scan count at the end shows that Reset only moves the cursor back over the list already
// held, without asking the services again.
TEST_F(SourceRecordsTest, CountStaysAndResetReplaysWithoutRescanning) {
    AddVolume({"/media/user/A", "msdos", "/dev/sdb1", "A"});
    AddVolume({"/media/user/B", "exfat", "/dev/sdb1", "B"});
    IEnumSource* sources = Enumerate();
    EXPECT_EQ(sources->GetCount(nullptr), FX_E_INVALIDARG);

    std::vector<std::string> walked;
    for (int pass = 0; pass < 2; ++pass) {
        CPropSource record = EmptySourceRecord();
        long count = 0;
        while (true) {
            // Asked before each Next, so the count is read at the start, in the middle and at the
            // end of the list.
            ASSERT_EQ(sources->GetCount(&count), FX_OK);
            EXPECT_EQ(count, 2);  // the whole list, wherever the cursor stands
            if (sources->Next(&record.header) != FX_OK)
                break;
            walked.push_back(ToUtf8(FieldText(record.sourceName, 260)));
        }
        // The loop has already met the end once; this second call checks that the cursor does not
        // wrap around or run on.
        EXPECT_EQ(sources->Next(&record.header), FX_E_ENDOFLIST);  // the end stays the end
        EXPECT_EQ(sources->Reset(), FX_OK);
    }
    EXPECT_EQ(walked, (std::vector<std::string>{"A", "B", "A", "B"}));
    EXPECT_EQ(services_.calls.scans, 1);
    EXPECT_EQ(sources->Release(), 0);
}

TEST_F(SourceRecordsTest, QueryInterfaceRefusesEverythingAndCountsMove) {
    IEnumSource* sources = Enumerate();
    for (const long iid : {-1L, 0L, 1L, 2L, 3L, 6L, 7L, 13L}) {
        // A made-up pointer value that is never followed. Any write to it, even of null, would
        // show in the comparison below.
        void* out = reinterpret_cast<void*>(0x1234);
        EXPECT_FALSE(sources->QueryInterface(iid, &out)) << iid;
        EXPECT_EQ(out, reinterpret_cast<void*>(0x1234)) << iid;
    }
    // AddRef returns 0 and not the new count, while Release returns what is left: the first
    // reference and two more make 3, then 2, 1 and 0.
    EXPECT_EQ(sources->AddRef(), 0);
    EXPECT_EQ(sources->AddRef(), 0);
    EXPECT_EQ(sources->Release(), 2);
    EXPECT_EQ(sources->Release(), 1);
    EXPECT_EQ(sources->Release(), 0);
}

}  // namespace
