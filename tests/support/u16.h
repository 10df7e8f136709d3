// UTF-16 test texts from char16_t literals, independent of the transcoders under test.
#pragma once

#include <string>

#include "text/ustring.h"

inline UString U(const char16_t* text) {
    return UString(reinterpret_cast<const unsigned short*>(text));
}

inline const unsigned short* P(const char16_t* text) {
    return reinterpret_cast<const unsigned short*>(text);
}
