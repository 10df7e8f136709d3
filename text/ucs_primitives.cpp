/*
 * Walks zero-terminated UTF-16 text unit by unit to measure, copy and compare it, and splits names
 * at their last dot. Only ptucslen tests for null before reading; the copies and mystricmp need
 * real strings.
 */
#include "text/ucs_primitives.h"

namespace {

constexpr unsigned short FoldAscii(unsigned short unit) {
    return (unit >= 'A' && unit <= 'Z') ? static_cast<unsigned short>(unit + 0x20) : unit;
}

}  // namespace

long ptucslen(const unsigned short* str) {
    if (str == nullptr)
        return 0;
    long length = 0;
    while (str[length] != 0) ++length;
    return length;
}

unsigned short* ptucscpy(unsigned short* dst, const unsigned short* src) {
    int i = 0;
    do {
        dst[i] = src[i];
    } while (src[i++] != 0);
    return dst;
}

unsigned short* ptucsncpy(unsigned short* dst, const unsigned short* src, int count) {
    for (long i = 0; count < 0 || i < count; ++i) {
        dst[i] = src[i];
        if (src[i] == 0)
            break;
    }
    return dst;
}

int mystricmp(const unsigned short* a, const unsigned short* b) {
    for (;; ++a, ++b) {
        if (*a == 0)
            return *b == 0 ? 0 : -1;
        // `*a` is nonzero here, so `b` is a proper prefix and orders first: "abc" against "ab"
        // gives 1.
        if (*b == 0)
            return 1;
        const int difference = FoldAscii(*a) - FoldAscii(*b);
        if (difference != 0)
            return difference;
    }
}

UString GetFileName(const UString& name) {
    const auto dot = name.rfind(u'.');
    return dot == UString::npos ? name : name.substr(0, dot);
}

UString GetExtension(const UString& name) {
    // Only the last dot splits: "a.tar.gz" gives "gz", and "name." gives an empty text, since
    // substr accepts a start equal to the size.
    const auto dot = name.rfind(u'.');
    return dot == UString::npos ? UString() : name.substr(dot + 1);
}

bool PathFileExists(const unsigned short* /*path*/) {
    return true;
}
