// The exported upper-to-lower case table and the one-unit lookup over it. A fixed list rather
// than Unicode's case data, which would add U+0130 and the title-case letters and move the
// Georgian capitals: hosts read the table itself, so its 673 mappings must not change.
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
