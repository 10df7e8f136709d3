/*
 * Fixes the exact answers of the comparison, search and append functions for zero-terminated
 * UTF-16 text, including the cases where they differ from their C library counterparts. Each test
 * runs a table of rows; search results are turned from pointers into indexes, with -1 for null, so
 * that a row can state them as numbers. Callers may depend on the size of a comparison result and
 * not just its sign, so the rows state the full value.
 */
#include "text/ucs_string_library.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/u16.h"

namespace {

// Null in a row stands for a null string.
const unsigned short* OrNull(const char16_t* text) {
    return text == nullptr ? nullptr : P(text);
}

TEST(Ptucscmp, DifferenceOfFirstDifferingUnitsNoFolding) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int expected;
    };
    // A text that ends first counts as a zero unit there: "ab" against "abc" gives 0 - 0x63. Null
    // sorts before the empty text, by 1. The last row is negative although U+1F600 is the higher
    // code point, because its first unit 0xD83D is below 0xE000.
    const Case cases[] = {
        {nullptr, nullptr, 0},
        {nullptr, u"", -1},
        {u"", nullptr, 1},
        {u"abc", u"abc", 0},
        {u"abc", u"abd", -1},
        {u"ab", u"abc", -0x63},
        {u"abc", u"ab", 0x63},
        {u"abc", u"ABC", 32},
        {u"a", u"B", 31},
        {u"\uFFFF", u"\u0001", 0xFFFE},               // units compare unsigned
        {u"\U0001F600", u"\uE000", 0xD83D - 0xE000},  // a surrogate is a unit like any other
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(ptucscmp(OrNull(c.a), OrNull(c.b)), c.expected) << "row " << i;
        // The same rows serve ptucsicmp, which thus folds no case either: "abc" against "ABC"
        // gives 32 from both.
        EXPECT_EQ(ptucsicmp(OrNull(c.a), OrNull(c.b)), c.expected) << "row " << i;
    }
}

TEST(Ptucsncmp, StopsAfterCountUnits) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int count;
        int expected;
    };
    // A count of 0 compares nothing and gives equality, and -1 sets no limit. A count beyond the
    // end is harmless, since the terminator stops the comparison: "ab" and "abc" with 5 differ at
    // the third unit.
    const Case cases[] = {
        {u"abc", u"abd", 2, 0},   {u"abc", u"abd", 3, -1},   {u"abc", u"xyz", 0, 0},
        {u"abc", u"abd", -1, -1}, {u"ab", u"abc", 5, -0x63}, {u"abc", u"abc", 10, 0},
        {u"abc", u"ABC", 1, 32},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(ptucsncmp(P(c.a), P(c.b), c.count), c.expected) << "row " << i;
    }
}

TEST(Ptucsstr, FindsFirstOccurrence) {
    struct Case {
        const char16_t* str;
        const char16_t* sub;
        long expectedIndex;  // -1: null
    };
    // "aab" with "ab" needs a restart one unit after a partial match has failed. An empty search
    // text is found at the start, even in an empty text.
    const Case cases[] = {
        {u"abcabc", u"ca", 2}, {u"abcabc", u"abc", 0}, {u"ab", u"abc", -1}, {u"ab", u"", 0},
        {u"", u"", 0},         {u"", u"a", -1},        {u"aab", u"ab", 1},  {u"abcabd", u"abd", 3},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const unsigned short* str = P(c.str);
        const unsigned short* found = ptucsstr(str, P(c.sub));
        const long index = found == nullptr ? -1 : found - str;
        EXPECT_EQ(index, c.expectedIndex) << "row " << i;
    }
}

TEST(PtucschrAndPtucsrchr, FirstAndLastPosition) {
    struct Case {
        const char16_t* str;
        unsigned short ch;
        long firstIndex;  // ptucschr never answers null
        long lastIndex;   // -1: null
    };
    // For a missing unit ptucschr points at the terminator, so 'x' in "abc" gives 3, while
    // ptucsrchr gives null. Searching for 0 shows the same split: 3 from the first, null from the
    // second.
    const Case cases[] = {
        {u"abcabc", 'b', 1, 4}, {u"abc", 'x', 3, -1}, {u"abc", 0, 3, -1},
        {u"", 'a', 0, -1},      {u"a", 'a', 0, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const unsigned short* str = P(c.str);
        EXPECT_EQ(ptucschr(str, c.ch) - str, c.firstIndex) << "row " << i;
        const unsigned short* last = ptucsrchr(str, c.ch);
        EXPECT_EQ(last == nullptr ? -1 : last - str, c.lastIndex) << "row " << i;
    }
}

TEST(Ptucscat, AppendsThroughTerminatorOnly) {
    struct Case {
        const char16_t* dst;
        const char16_t* src;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"", u"abc", u"abc"},
        {u"ab", u"", u"ab"},
        {u"ab", u"cd", u"abcd"},
    };
    const unsigned short kCanary = 0x7777;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        std::vector<unsigned short> buffer(8, kCanary);
        const UString initial = U(c.dst);
        // The + 1 copies the terminator too; ptucscat needs it to find where to append, as the
        // units behind it are nonzero markers.
        std::copy(initial.c_str(), initial.c_str() + initial.size() + 1, buffer.begin());
        EXPECT_EQ(ptucscat(buffer.data(), P(c.src)), buffer.data());
        const UString expected = U(c.expected);
        EXPECT_EQ(UString(buffer.data()), expected) << "row " << i;
        // The first unit behind the new terminator: for "abcd" that is index 5.
        EXPECT_EQ(buffer[expected.size() + 1], kCanary)
            << "row " << i << ": wrote past the terminator";
    }
}

TEST(Ptucssprintf, WritesNothingAndAnswersZero) {
    std::vector<unsigned short> buffer(4, 0x7777);
    EXPECT_EQ(ptucssprintf(buffer.data(), "%s %d", "text", 5), 0);
    // Even a null format is accepted, and the buffer keeps its markers after both calls.
    EXPECT_EQ(ptucssprintf(buffer.data(), nullptr), 0);
    EXPECT_EQ(buffer, std::vector<unsigned short>(4, 0x7777));
}

}  // namespace
