// Pins every record of the host contract to its binary layout. Included by the library and by
// the header compile test; a mismatch fails the build, not the host.
#pragma once

#include <cstddef>

#include "plugin/contract/fx_interfaces.h"

// FxResult is a long that must hold 32-bit codes as positive numbers, and propSize is an unsigned
// long, so a 4-byte long would break both.
static_assert(sizeof(long) == 8 && sizeof(unsigned long) == 8, "contract assumes LP64");
static_assert(sizeof(int) == 4 && sizeof(long long) == 8 && sizeof(unsigned short) == 2);
static_assert(sizeof(bool) == 1 && sizeof(void*) == 8);

static_assert(sizeof(eMediaItemType) == 4 && sizeof(eSourceManagerCap) == 4);
static_assert(sizeof(eSourceManagerDetectCap) == 4 && sizeof(eSourceEventType) == 4);
// Sign extension would give 0xFFFFFFFFC000000A, a negative number that no longer equals the
// contract's code.
static_assert(FX_E_INVALIDARG == 0x00000000C000000AL, "codes are zero-extended");

static_assert(sizeof(UTCDateTime) == 8);
static_assert(offsetof(UTCDateTime, highSeconds) == 0);
// Offset 2 holds only because the struct is packed; natural alignment would move this field to 4
// and grow the record from 8 to 12 bytes.
static_assert(offsetof(UTCDateTime, lowSeconds) == 2);
static_assert(offsetof(UTCDateTime, fraction) == 6);

static_assert(sizeof(CProp) == 16);
static_assert(offsetof(CProp, propKind) == 0);
static_assert(offsetof(CProp, propSize) == 8);

static_assert(sizeof(CPropSource) == kSourceRecordSize);
static_assert(offsetof(CPropSource, header) == 0);
static_assert(offsetof(CPropSource, sourcePath) == 16);
// Text fields take two bytes a unit: 16 + 260 * 2 = 536 here, and 1056 + 1024 * 2 = 3104 after the
// display name.
static_assert(offsetof(CPropSource, sourceName) == 536);
static_assert(offsetof(CPropSource, sourceDisplayName) == 1056);
static_assert(offsetof(CPropSource, reserved) == 3104);
static_assert(offsetof(CPropSource, sourceType) == 3624);
static_assert(offsetof(CPropSource, sourceCaps) == 3628);
static_assert(offsetof(CPropSource, managerUID) == 3632);

static_assert(sizeof(CPropMediaItem) == kMediaItemRecordSize);
static_assert(offsetof(CPropMediaItem, itemKind) == 16);
static_assert(offsetof(CPropMediaItem, itemType) == 20);
static_assert(offsetof(CPropMediaItem, itemName) == 24);
static_assert(offsetof(CPropMediaItem, itemText2) == 544);
static_assert(offsetof(CPropMediaItem, itemTime) == 1064);
static_assert(offsetof(CPropMediaItem, itemObject) == 1072);

static_assert(sizeof(CPropFileFormat) == kFileFormatRecordSize);
static_assert(offsetof(CPropFileFormat, formatExt) == 16);
// The type ends at 36, and reserved1 fills the record up to 40, the propSize the host is shown.
static_assert(offsetof(CPropFileFormat, formatType) == 32);
