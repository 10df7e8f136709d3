#include "media/calendar_date.h"

#include <gtest/gtest.h>

#include <iterator>

namespace {

constexpr double kSecondsFrom1904To1970 = 2082844800;

TEST(CalendarDateFromUTCTime, InstantFrom1904PlusZoneOffset) {
    struct Case {
        UTCDateTime time;  // high, low, fraction
        long zoneOffset;
        double secondsSince1970;
    };
    const Case cases[] = {
        {{0, 0, 0}, 0, -kSecondsFrom1904To1970},                  // 1904-01-01T00:00:00Z
        {{0, 0, 0}, 3600, -kSecondsFrom1904To1970 + 3600},        // 1904-01-01T01:00:00Z
        {{0, 3600, 32768}, 0, -kSecondsFrom1904To1970 + 3600.5},  // 1904-01-01T01:00:00.5Z
        // The high part carries the count past 32 bits.
        {{1, 0, 0}, 0, 4294967296.0 - kSecondsFrom1904To1970},  // 2040-02-06T06:28:16Z
        {{0, 2082844800, 0}, 0, 0},                             // 1970-01-01T00:00:00Z
        {{0, 2082844800, 0}, -18000, -18000},                   // 1969-12-31T19:00:00Z
        {{0, 2082844800, 1}, 0, 1.0 / 65536},                   // 1970-01-01T00:00:00.000015Z
        // The largest record: its 64 bits of units exceed a double; the exact sum is rounded
        // once, to the nearest double.
        {{0xFFFF, 0xFFFFFFFF, 0xFFFF}, 0, 281472893865856.0},  // 8921490-12-06T10:44:16Z
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const CalendarDate date = CalendarDateFromUTCTime(c.time, c.zoneOffset);
        EXPECT_EQ(date.SecondsSince1970(), c.secondsSince1970) << "row " << i;
    }
}

TEST(CalendarDateFromUTCTime, ZonesShiftTheResultByTheirDifference) {
    const UTCDateTime time = {0, 3000000000u, 16384};
    const CalendarDate west = CalendarDateFromUTCTime(time, -5 * 3600);
    const CalendarDate east = CalendarDateFromUTCTime(time, 9 * 3600);
    EXPECT_EQ(east.SecondsSince1970() - west.SecondsSince1970(), 14 * 3600);
}

}  // namespace
