// The exported upper-to-lower case table and the one-unit lookup over it. The table is a fixed
// list, not derived from any Unicode database: the host relies on exactly these 673 mappings.
#pragma once

#include "text/export.h"

struct CaseMapping {
    unsigned short upper;
    unsigned short lower;
};

inline constexpr int kCaseMappingCount = 673;

// Ascending by upper code; the entry after the last mapping is (0, 0) and ends the table.
FX_EXPORT extern const CaseMapping gUcsUpperToLowerCase[kCaseMappingCount + 1];

// Stores the lower-case form of `ch` in `*out` (or `ch` itself) and says whether the table
// holds a mapping for it.
FX_EXPORT bool ptucslowerCase(unsigned short ch, unsigned short* out);
