/*
 * Checks the UTF-8 and UTF-16 converters with tables of edge cases, random input and each code
 * point outside the surrogate range. Conversions pass through ToUnits and ToBytes, which first
 * measure with a null destination, then write into a buffer with guard values and compare the two
 * answers. Both keep the terminator in what they return, so the tests compare whole outputs, final
 * zero included. Lengths and answers are counted in bytes on both sides, also for UTF-16, hence
 * the halving and doubling throughout.
 */
#include "text/transcode.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using Units = std::vector<unsigned short>;

Units ToUnits(const Bytes& input, unsigned int length) {
    // The answer is in bytes with the terminator counted: "abc" gives 8, which is 4 units.
    const unsigned int needed = UTF8ToUTF16HostEndian(input.data(), length, nullptr);
    Units out(needed / 2 + 4, 0xEEEE);  // guard units after the expected end
    EXPECT_EQ(UTF8ToUTF16HostEndian(input.data(), length, out.data()), needed);
    for (size_t i = needed / 2; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEEEE) << "overrun";
    out.resize(needed / 2);
    return out;
}

Bytes ToBytes(const Units& input, unsigned int length) {
    const unsigned int needed = UTF16HostEndianToUTF8(input.data(), length, nullptr);
    // The extra bytes hold 0xEE, so a write past the measured size changes one of them and fails
    // the check below.
    Bytes out(needed + 4, 0xEE);
    EXPECT_EQ(UTF16HostEndianToUTF8(input.data(), length, out.data()), needed);
    for (size_t i = needed; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "overrun";
    out.resize(needed);
    return out;
}

struct Utf8Case {
    const char* label;
    Bytes input;
    unsigned int length;
    Units expected;  // terminator included
};

TEST(Utf8ToUtf16, EdgeCases) {
    // Malformed sequences vanish without a replacement character, and the text after them
    // survives: E2 82 'A' loses two bytes and keeps 'A'. F0 9F 98 80 is U+1F600; less 0x10000 that
    // is 0xF600, whose upper ten bits 0x3D give D83D and lower ten bits 0x200 give DE00.
    const std::vector<Utf8Case> cases = {
        {"abc", {'a', 'b', 'c'}, 3, {'a', 'b', 'c', 0}},
        {"length cuts", {'a', 'b', 'c'}, 2, {'a', 'b', 0}},
        {"length 0", {'a'}, 0, {0}},
        {"zero byte ends", {'a', 0, 'b'}, 3, {'a', 0}},
        {"four bytes", {0xF0, 0x9F, 0x98, 0x80}, 4, {0xD83D, 0xDE00, 0}},
        {"overlong zero", {0xC0, 0x80}, 2, {0}},
        {"overlong three", {0xE0, 0x81, 0x81, 'x'}, 4, {'x', 0}},
        {"encoded surrogate", {0xED, 0xA0, 0x80}, 3, {0}},
        {"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80, 'y'}, 5, {'y', 0}},
        {"F8 lead", {0xF8, 'z'}, 2, {'z', 0}},
        {"lone continuation", {0x80, 'a'}, 2, {'a', 0}},
        {"truncated then ascii", {0xE2, 0x82, 'A'}, 3, {'A', 0}},
        {"sequence cut by length", {0xC3, 0xA9}, 1, {0}},
        {"two bytes", {0xC3, 0xA9}, 2, {0xE9, 0}},
        {"max BMP", {0xEF, 0xBF, 0xBF}, 3, {0xFFFF, 0}},
        {"max code point", {0xF4, 0x8F, 0xBF, 0xBF}, 4, {0xDBFF, 0xDFFF, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(ToUnits(c.input, c.length), c.expected) << c.label;
}

TEST(Utf8ToUtf16, NullDestinationWritesNothingAndMeasures) {
    const unsigned char abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(UTF8ToUTF16HostEndian(abc, 3, nullptr), 8u);
    EXPECT_EQ(ptucsmbstowcs(nullptr, "abc", 3), 8u);
}

struct Utf16Case {
    const char* label;
    Units input;
    // Counts bytes, not units: 5 covers two whole units and half of a third, so the "odd length"
    // row keeps only "ab".
    unsigned int length;
    Bytes expected;
};

TEST(Utf16ToUtf8, EdgeCases) {
    const std::vector<Utf16Case> cases = {
        {"abc", {'a', 'b', 'c'}, 6, {'a', 'b', 'c', 0}},
        {"e acute", {0x00E9}, 2, {0xC3, 0xA9, 0}},
        {"euro", {0x20AC}, 2, {0xE2, 0x82, 0xAC, 0}},
        {"pair", {0xD83D, 0xDE00}, 4, {0xF0, 0x9F, 0x98, 0x80, 0}},
        {"lone high", {0xD83D}, 2, {0}},
        {"lone low", {0xDE00}, 2, {0}},
        {"high then ascii", {0xD83D, 'a'}, 4, {'a', 0}},
        {"pair cut by length", {0xD83D, 0xDE00}, 2, {0}},
        {"odd length", {'a', 'b', 'c', 'd'}, 5, {'a', 'b', 0}},
        {"length 0", {'a'}, 0, {0}},
        {"length 1", {'a'}, 1, {0}},
        {"zero unit ends", {'a', 0, 'b'}, 6, {'a', 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(ToBytes(c.input, c.length), c.expected) << c.label;
}

bool IsWellFormedUtf16(const Units& units) {
    // Stops before the last unit, which the return line checks. Writing i + 1 on the left avoids
    // the wrap that size() - 1 would give for an empty vector.
    for (size_t i = 0; i + 1 < units.size(); ++i) {
        const unsigned short u = units[i];
        if (u == 0)
            return false;  // only the final unit may be zero
        if (u >= 0xD800 && u <= 0xDBFF) {
            // A high surrogate needs both a low one and the terminator after it: {0xD83D, 0} has i
            // + 2 equal to its size and is refused.
            if (i + 2 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                return false;
            // Steps over the low half, which would otherwise be taken for a lone one.
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
        }
    }
    return !units.empty() && units.back() == 0;
}

// Random and adversarial inputs: measuring equals writing, output is well-formed and
// terminated, and converting back and forth is stable.
TEST(Transcoders, PropertiesHoldForRandomInput) {
    // The fixed seed repeats the same inputs on each run, so a failure can be reproduced.
    std::mt19937 random(12345);
    // Half the bytes come from this list of range edges, because uniform bytes seldom form
    // sequences that are almost valid.
    const std::vector<unsigned char> interesting = {0x00, 0x7F, 0x80, 0xBF, 0xC0, 0xC1,
                                                    0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0,
                                                    0xF4, 0xF5, 0xF7, 0xF8, 0xFF, 'a'};
    for (int round = 0; round < 20000; ++round) {
        Bytes input(random() % 24);
        for (auto& byte : input)
            byte = random() % 2 ? interesting[random() % interesting.size()]
                                : static_cast<unsigned char>(random());
        const auto length = static_cast<unsigned int>(input.size());
        const Units units = ToUnits(input, length);
        ASSERT_TRUE(IsWellFormedUtf16(units));
        // Well-formed UTF-16 survives a round trip unchanged.
        const Bytes utf8 = ToBytes(units, static_cast<unsigned int>(units.size() * 2));
        // The length includes the terminator, but the zero byte ends the conversion, so the result
        // has one terminator and not two.
        ASSERT_EQ(ToUnits(utf8, static_cast<unsigned int>(utf8.size())), units);

        Units raw(random() % 12);
        // Half the units fall in D800 to DFFF, so lone, reversed and proper pairs all become
        // likely.
        for (auto& unit : raw)
            unit = random() % 2 ? static_cast<unsigned short>(0xD800 + random() % 0x800)
                                : static_cast<unsigned short>(random());
        const auto rawLength = static_cast<unsigned int>(raw.size() * 2 + random() % 2);
        const Bytes rawUtf8 = ToBytes(raw, std::min<unsigned int>(rawLength, raw.size() * 2));
        ASSERT_EQ(rawUtf8.back(), 0);
        ASSERT_TRUE(IsWellFormedUtf16(ToUnits(rawUtf8, static_cast<unsigned int>(rawUtf8.size()))));
    }
}

TEST(Transcoders, EveryCodePointRoundTrips) {
    // Starts at 1 because a zero unit would end the text.
    for (char32_t cp = 1; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        Units units;
        if (cp <= 0xFFFF) {
            units = {static_cast<unsigned short>(cp), 0};
        } else {
            units = {static_cast<unsigned short>(0xD800 + ((cp - 0x10000) >> 10)),
                     static_cast<unsigned short>(0xDC00 + ((cp - 0x10000) & 0x3FF)), 0};
        }
        // Both lengths leave the terminator out, so here the converters must stop by length and
        // add the zero themselves.
        const Bytes utf8 = ToBytes(units, static_cast<unsigned int>((units.size() - 1) * 2));
        ASSERT_EQ(ToUnits(utf8, static_cast<unsigned int>(utf8.size() - 1)), units)
            << static_cast<uint32_t>(cp);
    }
}

TEST(Transcoders, WholeTextHelpers) {
    const UString text = FromUtf8("DCIM/\xC3\xA9t\xC3\xA9");
    // Five ASCII characters and three more make 8 units, though the UTF-8 text has 10 bytes.
    EXPECT_EQ(text.size(), 8u);
    EXPECT_EQ(ToUtf8(text), "DCIM/\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(FromUtf8(""), UString());
    EXPECT_EQ(ToUtf8(UString()), "");
}

}  // namespace
