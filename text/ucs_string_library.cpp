/*
 * Searches, joins and compares zero-terminated UTF-16 text by raw unit value, relying on the
 * terminators to end its loops. The comparisons meet in ptucsncmp: ptucsicmp calls ptucscmp, which
 * settles null arguments and then passes -1 for no limit.
 */
#include "text/ucs_string_library.h"

namespace {

// Units compare as unsigned 16-bit values; the difference is taken in int.
int Difference(unsigned short a, unsigned short b) {
    return static_cast<int>(a) - static_cast<int>(b);
}

// True when `str` begins with the whole of `prefix`.
bool StartsWith(const unsigned short* str, const unsigned short* prefix) {
    // The end of `str` needs no test of its own: its zero differs from the nonzero prefix unit, so
    // the loop returns before reading past it.
    for (; *prefix != 0; ++str, ++prefix) {
        if (*str != *prefix)
            return false;
    }
    return true;
}

}  // namespace

unsigned short* ptucscat(unsigned short* dst, const unsigned short* src) {
    unsigned short* end = dst;
    while (*end != 0) ++end;
    do {
        *end++ = *src;
    } while (*src++ != 0);
    return dst;
}

const unsigned short* ptucsstr(const unsigned short* str, const unsigned short* sub) {
    if (*sub == 0)
        return str;
    for (; *str != 0; ++str) {
        if (StartsWith(str, sub))
            return str;
    }
    return nullptr;
}

int ptucsncmp(const unsigned short* a, const unsigned short* b, int count) {
    for (long i = 0; count < 0 || i < count; ++i) {
        if (a[i] != b[i])
            return Difference(a[i], b[i]);
        // The units are equal here, so one zero means both strings ended together.
        if (a[i] == 0)
            return 0;
    }
    return 0;
}

int ptucscmp(const unsigned short* a, const unsigned short* b) {
    if (a == nullptr)
        return b == nullptr ? 0 : -1;
    if (b == nullptr)
        return 1;
    return ptucsncmp(a, b, -1);
}

int ptucsicmp(const unsigned short* a, const unsigned short* b) {
    return ptucscmp(a, b);
}

const unsigned short* ptucschr(const unsigned short* str, unsigned short ch) {
    while (*str != 0 && *str != ch) ++str;
    return str;
}

const unsigned short* ptucsrchr(const unsigned short* str, unsigned short ch) {
    const unsigned short* last = nullptr;
    // For '/' in "a/b/c", `last` moves from index 1 to 3; a `ch` of zero gives null, because the
    // terminator is never tested.
    for (; *str != 0; ++str) {
        if (*str == ch)
            last = str;
    }
    return last;
}

int ptucssprintf(unsigned short* /*buffer*/, const char* /*format*/, ...) {
    return 0;
}
