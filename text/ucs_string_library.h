// The C-style UTF-16 string functions exported for the host. They work unit by unit (a
// surrogate pair is two units), never check a destination's size, and keep no state. The
// plug-in's own code does not call them; their parameter types are part of the exported names.
#pragma once

#include "text/export.h"

// Appends `src` to `dst`, which must have room for both; returns `dst`.
FX_EXPORT unsigned short* ptucscat(unsigned short* dst, const unsigned short* src);
// The first occurrence of `sub` in `str`; `str` itself for an empty `sub`; null when absent.
FX_EXPORT const unsigned short* ptucsstr(const unsigned short* str, const unsigned short* sub);

// Comparisons answer the difference of the first differing units (first minus second), else 0.
// At most `count` units; a negative count places no limit.
FX_EXPORT int ptucsncmp(const unsigned short* a, const unsigned short* b, int count);
// Accepts null: two nulls are equal, and null orders before any string.
FX_EXPORT int ptucscmp(const unsigned short* a, const unsigned short* b);
// Despite its name it folds no case and answers as ptucscmp; a host that wants ASCII case
// ignored calls mystricmp.
FX_EXPORT int ptucsicmp(const unsigned short* a, const unsigned short* b);

// The first unit equal to `ch`, or the terminator when there is none: never null.
FX_EXPORT const unsigned short* ptucschr(const unsigned short* str, unsigned short ch);
// The last unit before the terminator equal to `ch`, or null.
FX_EXPORT const unsigned short* ptucsrchr(const unsigned short* str, unsigned short ch);

// Formats nothing: writes nothing, reads none of its arguments, returns 0.
FX_EXPORT int ptucssprintf(unsigned short* buffer, const char* format, ...);
