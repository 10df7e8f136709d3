// UTF-8 <-> UTF-16 (host byte order). `length` counts input bytes; a null `dst` measures.
// Both stop at the first zero or when `length` is used up, always write a terminator, and
// return the bytes written (or needed) including it. Invalid input is dropped silently.
#pragma once

#include <string>
#include <string_view>

#include "text/export.h"
#include "text/ustring.h"

FX_EXPORT unsigned int UTF8ToUTF16HostEndian(const unsigned char* src, unsigned int length,
                                             unsigned short* dst);
FX_EXPORT unsigned int UTF16HostEndianToUTF8(const unsigned short* src, unsigned int length,
                                             unsigned char* dst);
FX_EXPORT unsigned int ptucsmbstowcs(unsigned short* dst, const char* src, unsigned int length);
FX_EXPORT unsigned int ptucswcstombs(char* dst, const unsigned short* src, unsigned int length);

// Whole-text conversions for the system-call boundary: measure, allocate exactly, convert.
std::string ToUtf8(const UString& text);
UString FromUtf8(std::string_view text);
