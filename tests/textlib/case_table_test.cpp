/*
 * Rebuilds the capital-to-small mapping from compact runs and single pairs, then holds the
 * library's table and its lookup function against it. ExpandedCaseList supplies the reference
 * list, sorted by capital; one test compares it with the table entry by entry, another searches it
 * for each of the 65536 units and expects ptucslowerCase to agree. A mapping changed in the
 * library must therefore be changed here too.
 */
#include "text/case_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The table as runs (first, last, step, offset) and single entries, expanded here on their own
// so that a slip in the library's literal table shows up as a mismatch.
struct Run {
    unsigned first;
    unsigned last;
    // Step 2 serves ranges where capitals and small letters alternate: 0x0100 maps to 0x0101, then
    // 0x0102 to 0x0103.
    unsigned step;
    // Signed, because some small letters lie below their capitals: 0x1F08 with -0x8 gives 0x1F00.
    int offset;
};

// Both ends belong to the run. Gaps between runs are deliberate parts of the expected mapping: one
// ends at 0x012E and the next starts at 0x0132, which leaves 0x0130 without a small letter.
const Run kRuns[] = {
    {0x0041, 0x005A, 1, 0x20},  {0x00C0, 0x00D6, 1, 0x20},  {0x00D8, 0x00DE, 1, 0x20},
    {0x0100, 0x012E, 2, 0x1},   {0x0132, 0x0136, 2, 0x1},   {0x0139, 0x0147, 2, 0x1},
    {0x014A, 0x0176, 2, 0x1},   {0x0179, 0x017D, 2, 0x1},   {0x0182, 0x0184, 2, 0x1},
    {0x0189, 0x018A, 1, 0xCD},  {0x01A0, 0x01A4, 2, 0x1},   {0x01B1, 0x01B2, 1, 0xD9},
    {0x01B3, 0x01B5, 2, 0x1},   {0x01CD, 0x01DB, 2, 0x1},   {0x01DE, 0x01EE, 2, 0x1},
    {0x01FA, 0x0216, 2, 0x1},   {0x0388, 0x038A, 1, 0x25},  {0x038E, 0x038F, 1, 0x3F},
    {0x0391, 0x03A1, 1, 0x20},  {0x03A3, 0x03AB, 1, 0x20},  {0x03E2, 0x03EE, 2, 0x1},
    {0x0401, 0x040C, 1, 0x50},  {0x040E, 0x040F, 1, 0x50},  {0x0410, 0x042F, 1, 0x20},
    {0x0460, 0x0480, 2, 0x1},   {0x0490, 0x04BE, 2, 0x1},   {0x04C1, 0x04C3, 2, 0x1},
    {0x04D0, 0x04EA, 2, 0x1},   {0x04EE, 0x04F4, 2, 0x1},   {0x0531, 0x0556, 1, 0x30},
    {0x10A0, 0x10C5, 1, 0x30},  {0x1E00, 0x1E94, 2, 0x1},   {0x1EA0, 0x1EF8, 2, 0x1},
    {0x1F08, 0x1F0F, 1, -0x8},  {0x1F18, 0x1F1D, 1, -0x8},  {0x1F28, 0x1F2F, 1, -0x8},
    {0x1F38, 0x1F3F, 1, -0x8},  {0x1F48, 0x1F4D, 1, -0x8},  {0x1F59, 0x1F5F, 2, -0x8},
    {0x1F68, 0x1F6F, 1, -0x8},  {0x1FB8, 0x1FB9, 1, -0x8},  {0x1FBA, 0x1FBB, 1, -0x4A},
    {0x1FC8, 0x1FCB, 1, -0x56}, {0x1FD8, 0x1FD9, 1, -0x8},  {0x1FDA, 0x1FDB, 1, -0x64},
    {0x1FE8, 0x1FE9, 1, -0x8},  {0x1FEA, 0x1FEB, 1, -0x70}, {0x1FF8, 0x1FF9, 1, -0x80},
    {0x1FFA, 0x1FFB, 1, -0x7E}, {0x2160, 0x216F, 1, 0x10},  {0x24B6, 0x24CF, 1, 0x1A},
    {0xFF21, 0xFF3A, 1, 0x20},
};

// Pairs that don't belong to a run above. 0x01C4 goes to 0x01C6 and passes over 0x01C5, which has
// no entry of its own.
const CaseMapping kSingles[] = {
    {0x0178, 0x00FF}, {0x0181, 0x0253}, {0x0186, 0x0254}, {0x0187, 0x0188}, {0x018B, 0x018C},
    {0x018E, 0x01DD}, {0x018F, 0x0259}, {0x0190, 0x025B}, {0x0191, 0x0192}, {0x0193, 0x0260},
    {0x0194, 0x0263}, {0x0196, 0x0269}, {0x0197, 0x0268}, {0x0198, 0x0199}, {0x019C, 0x026F},
    {0x019D, 0x0272}, {0x019F, 0x0275}, {0x01A7, 0x01A8}, {0x01A9, 0x0283}, {0x01AC, 0x01AD},
    {0x01AE, 0x0288}, {0x01AF, 0x01B0}, {0x01B7, 0x0292}, {0x01B8, 0x01B9}, {0x01BC, 0x01BD},
    {0x01C4, 0x01C6}, {0x01C7, 0x01C9}, {0x01CA, 0x01CC}, {0x01F1, 0x01F3}, {0x01F4, 0x01F5},
    {0x0386, 0x03AC}, {0x038C, 0x03CC}, {0x04C7, 0x04C8}, {0x04CB, 0x04CC}, {0x04F8, 0x04F9},
    {0x1FEC, 0x1FE5},
};

std::vector<CaseMapping> ExpandedCaseList() {
    std::vector<CaseMapping> list(std::begin(kSingles), std::end(kSingles));
    for (const Run& run : kRuns) {
        // The capital becomes an int before the offset is added, so negative offsets work: 0x1F59
        // gives 0x1F51, then step 2 leads to 0x1F5B.
        for (unsigned upper = run.first; upper <= run.last; upper += run.step)
            list.push_back({static_cast<unsigned short>(upper),
                            static_cast<unsigned short>(static_cast<int>(upper) + run.offset)});
    }
    // Singles fall between the runs, and the comparison by index only works once both are in
    // ascending order.
    std::sort(list.begin(), list.end(),
              [](const CaseMapping& a, const CaseMapping& b) { return a.upper < b.upper; });
    return list;
}

TEST(CaseTable, HoldsExactlyTheCaseListThenTheClosingEntry) {
    const std::vector<CaseMapping> expected = ExpandedCaseList();
    // These two must stop the test on failure, since the loop below indexes the library's table by
    // the size of this list. 673 entries and the closing one make 674, at 4 bytes each 2696.
    ASSERT_EQ(expected.size(), 673u);
    ASSERT_EQ(sizeof(gUcsUpperToLowerCase), 2696u);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(gUcsUpperToLowerCase[i].upper, expected[i].upper) << "entry " << i;
        EXPECT_EQ(gUcsUpperToLowerCase[i].lower, expected[i].lower) << "entry " << i;
    }
    EXPECT_EQ(gUcsUpperToLowerCase[673].upper, 0);
    EXPECT_EQ(gUcsUpperToLowerCase[673].lower, 0);
}

// Under AddressSanitizer, a walk past the closing entry fails here for the units above U+FF3A.
TEST(CaseTable, LookupAgreesWithAPlainSearchForEveryUnit) {
    const std::vector<CaseMapping> list = ExpandedCaseList();
    for (unsigned unit = 0; unit <= 0xFFFF; ++unit) {
        const auto ch = static_cast<unsigned short>(unit);
        const auto found = std::find_if(list.begin(), list.end(),
                                        [ch](const CaseMapping& m) { return m.upper == ch; });
        // A value that differs from the expected answer shows that the function writes its output
        // even when it reports no mapping; it must then hold the unit itself.
        unsigned short out = 0xBEEF;
        const bool mapped = ptucslowerCase(ch, &out);
        EXPECT_EQ(mapped, found != list.end()) << std::hex << "U+" << unit;
        EXPECT_EQ(out, mapped ? found->lower : ch) << std::hex << "U+" << unit;
    }
}

TEST(CaseTable, NotableUnits) {
    struct Case {
        unsigned short ch;
        unsigned short lower;
        bool mapped;
    };
    // 0x0000 equals the capital of the closing entry, yet must count as unmapped. 0x01C5 and
    // 0x01F2 lie between a capital and its small letter and stay as they are. 0xFFFF lies beyond
    // the last entry.
    const Case cases[] = {
        {'A', 'a', true},        {'a', 'a', false},       {0x0178, 0x00FF, true},
        {0x10A0, 0x10D0, true},  {0xFF3A, 0xFF5A, true},  {0x0130, 0x0130, false},
        {0x01C5, 0x01C5, false}, {0x01F2, 0x01F2, false}, {0x0000, 0x0000, false},
        {0xFFFF, 0xFFFF, false},
    };
    for (const Case& c : cases) {
        unsigned short out = 0;
        EXPECT_EQ(ptucslowerCase(c.ch, &out), c.mapped) << std::hex << "U+" << c.ch;
        EXPECT_EQ(out, c.lower) << std::hex << "U+" << c.ch;
    }
}

}  // namespace
