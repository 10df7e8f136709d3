/*
 * Helpers that walk an enumerator through its public calls and turn its fixed-size records into
 * UTF-8 paths and names that tests can compare.
 */
#include "tests/volumes/volume_core_fixture.h"

#include <cstring>

#include "text/transcode.h"

CPropSource EmptySourceRecord() {
    CPropSource record;
    std::memset(&record, 0, sizeof record);
    record.header.propSize = kSourceRecordSize;
    return record;
}

UString FieldText(const unsigned short* field, size_t units) {
    // The bound is tested before the unit is read, because a full field has no terminator.
    size_t length = 0;
    while (length < units && field[length] != 0) ++length;
    return UString(field, length);
}

std::vector<ListedSource> ListSources(ISourceManager& manager) {
    std::vector<ListedSource> listed;
    IEnumSource* sources = nullptr;
    EXPECT_EQ(manager.EnumSources(&sources), FX_OK);
    if (sources == nullptr)
        return listed;
    CPropSource record = EmptySourceRecord();
    while (sources->Next(&record.header) == FX_OK) {
        listed.push_back({ToUtf8(FieldText(record.sourcePath, kRecordNameUnits)),
                          ToUtf8(FieldText(record.sourceName, kRecordNameUnits))});
    }
    // Expects 0, so a reference still held elsewhere fails the calling test.
    EXPECT_EQ(sources->Release(), 0);
    return listed;
}
