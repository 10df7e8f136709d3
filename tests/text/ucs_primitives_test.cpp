/*
 * Pins down the basic operations on zero-terminated UTF-16 text: length, copying, case-folding
 * comparison and splitting a name from its extension. The copy tests fill their buffers with a
 * marker beforehand, so they show which units were left alone as well as which were written.
 */
#include "text/ucs_primitives.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/u16.h"

namespace {

TEST(Ptucslen, CountsUnitsAndAcceptsNull) {
    EXPECT_EQ(ptucslen(nullptr), 0);
    EXPECT_EQ(ptucslen(P(u"")), 0);
    EXPECT_EQ(ptucslen(P(u"abc")), 3);
}

TEST(Ptucscpy, CopiesThroughTerminator) {
    unsigned short buffer[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_EQ(ptucscpy(buffer, P(u"ab")), buffer);
    EXPECT_EQ(UString(buffer), U(u"ab"));
    // The terminator lands at index 2, so index 3 must keep its old value.
    EXPECT_EQ(buffer[3], 9);
}

TEST(Ptucsncpy, BoundsAndTerminator) {
    struct Case {
        const char16_t* source;
        int count;
        std::vector<unsigned short> expected;  // the whole 8-unit buffer afterwards
    };
    const unsigned short X = 0x7777;
    // The count is an upper limit, and the terminator is copied only if it fits: "abc" with 3 ends
    // without a zero, with 4 it has one. Nothing is padded after the zero, and -1 means no limit.
    const std::vector<Case> cases = {
        {u"abcdef", 3, {'a', 'b', 'c', X, X, X, X, X}},
        {u"abc", 10, {'a', 'b', 'c', 0, X, X, X, X}},
        {u"abc", 3, {'a', 'b', 'c', X, X, X, X, X}},
        {u"abc", 4, {'a', 'b', 'c', 0, X, X, X, X}},
        {u"abc", 0, {X, X, X, X, X, X, X, X}},
        {u"abcdef", -1, {'a', 'b', 'c', 'd', 'e', 'f', 0, X}},
    };
    for (const auto& c : cases) {
        std::vector<unsigned short> buffer(8, X);
        EXPECT_EQ(ptucsncpy(buffer.data(), P(c.source), c.count), buffer.data());
        EXPECT_EQ(buffer, c.expected) << "count " << c.count;
    }
}

TEST(Mystricmp, FoldsOnlyAsciiCapitals) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int expected;
    };
    // Where both texts still have units, the answer is the difference after folding: 'z' minus 'a'
    // is 25. If one text ends first the answer is just -1 or 1. U+00C0 stays unfolded, hence -32.
    const std::vector<Case> cases = {
        {u"ABC", u"abc", 0},
        {u"abc", u"abd", -1},
        {u"ab", u"abc", -1},
        {u"abc", u"ab", 1},
        {u"", u"a", -1},
        {u"", u"", 0},
        {u"Z", u"a", 25},
        {u"\u00C0", u"\u00E0", -32},
        {u"a", u"", 1},
        {u"[", u"{", -32},
        {u"/Media/SD", u"/media/sd", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mystricmp(P(c.a), P(c.b)), c.expected) << UString(P(c.a)).size();
}

TEST(FileNameParts, SplitAtTheLastDot) {
    struct Case {
        const char16_t* name;
        const char16_t* fileName;
        const char16_t* extension;
    };
    // A slash has no special meaning: "DCIM.X/IMG" splits at its only dot, inside the folder part.
    // Without a dot the whole text is the name.
    const std::vector<Case> cases = {
        {u"IMG_0001.JPG", u"IMG_0001", u"JPG"},
        {u"archive.tar.gz", u"archive.tar", u"gz"},
        {u"README", u"README", u""},
        {u"photo.", u"photo", u""},
        {u".hidden", u"", u"hidden"},
        {u"DCIM.X/IMG", u"DCIM", u"X/IMG"},
        {u"", u"", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetFileName(U(c.name)), U(c.fileName));
        EXPECT_EQ(GetExtension(U(c.name)), U(c.extension));
    }
}

TEST(PathFileExists, IsAlwaysTrue) {
    EXPECT_TRUE(PathFileExists(nullptr));
    EXPECT_TRUE(PathFileExists(P(u"/no/such/path/at/all")));
}

}  // namespace
