// The calendar date that the exported date conversion hands out: one instant, held as seconds
// since 1970-01-01 00:00:00 GMT. A plain value the host owns nothing in; trivially copyable,
// so it is returned in a register.
#pragma once

#include <string>

#include "plugin/contract/fx_types.h"

class CalendarDate {
  public:
    constexpr explicit CalendarDate(double secondsSince1970)
        : m_dSecondsSince1970(secondsSince1970) {}

    constexpr double SecondsSince1970() const { return m_dSecondsSince1970; }

    // Calendar fields in GMT, proleptic Gregorian.
    long long Year() const;
    int Month() const;  // 1-12
    int Day() const;    // 1-31
    int Hour() const;
    int Minute() const;
    int Second() const;               // whole seconds
    double FractionOfSecond() const;  // in [0, 1)

    // "2040-02-06T06:28:16Z"; a fraction, when there is one, to the microsecond:
    // "1904-01-01T01:00:00.5Z".
    std::string ToIso8601() const;

  private:
    double m_dSecondsSince1970;
};

// The instant of a 1904-based record shifted by `zoneSecondsEastOfGmt`, computed exactly and
// rounded once.
CalendarDate CalendarDateFromUTCTime(const UTCDateTime& time, long zoneSecondsEastOfGmt);
