// The calendar date that the exported date conversion hands out: one instant, held as seconds
// since 1970-01-01 00:00:00 GMT. A plain value the host owns nothing in; trivially copyable,
// so it is returned in a register.
#pragma once

#include "plugin/contract/fx_types.h"

class CalendarDate {
  public:
    constexpr explicit CalendarDate(double secondsSince1970)
        : m_dSecondsSince1970(secondsSince1970) {}

    constexpr double SecondsSince1970() const { return m_dSecondsSince1970; }

  private:
    double m_dSecondsSince1970;
};

// The instant of a 1904-based record shifted by `zoneSecondsEastOfGmt`, computed exactly and
// rounded once.
CalendarDate CalendarDateFromUTCTime(const UTCDateTime& time, long zoneSecondsEastOfGmt);
