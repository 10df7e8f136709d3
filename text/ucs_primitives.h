// Zero-terminated UTF-16 primitives used throughout, exported for the host too.
#pragma once

#include "text/export.h"
#include "text/ustring.h"

FX_EXPORT long ptucslen(const unsigned short* str);  // 0 for null
FX_EXPORT unsigned short* ptucscpy(unsigned short* dst, const unsigned short* src);
// Copies up to and including the terminator, at most `count` units (negative: no limit). A
// source of `count` units or more leaves `dst` without a terminator; nothing is padded.
FX_EXPORT unsigned short* ptucsncpy(unsigned short* dst, const unsigned short* src, int count);
// Compares folding only ASCII A-Z; every other unit is compared as it is.
FX_EXPORT int mystricmp(const unsigned short* a, const unsigned short* b);

FX_EXPORT UString GetFileName(const UString& name);   // text before the last "."
FX_EXPORT UString GetExtension(const UString& name);  // text after the last ".", or empty
// True for every path, null included, without looking: it is exported for hosts only, and a
// caller that needs to know asks the file system when it opens the file.
FX_EXPORT bool PathFileExists(const unsigned short* path);
