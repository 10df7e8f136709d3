#include "media/calendar_date.h"

#include <cmath>
#include <cstdio>
#include <type_traits>

#include "media/cusb_enum_media_item.h"
#include "platform/time_zone.h"

// The host reads the returned value as one double; keep it that plain.
static_assert(std::is_trivially_copyable_v<CalendarDate> && sizeof(CalendarDate) == sizeof(double));

namespace {

constexpr long long kSecondsPerDay = 86400;
constexpr long long kUnitsPerSecond = 65536;  // the record's fraction unit
constexpr long long kSecondsFrom1904To1970 = 2082844800;

struct CivilFields {
    long long year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
};

long long FloorDivide(long long value, long long divisor) {
    const long long quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

// Days since 1970-01-01 to a Gregorian date (H. Hinnant's civil_from_days), valid far beyond
// the range std::chrono::year covers, which 48-bit seconds exceed.
CivilFields FieldsOf(long long wholeSeconds) {
    const long long days = FloorDivide(wholeSeconds, kSecondsPerDay);
    const long long secondOfDay = wholeSeconds - days * kSecondsPerDay;
    const long long shifted = days + 719468;  // count from 0000-03-01
    const long long era = FloorDivide(shifted, 146097);
    const long long dayOfEra = shifted - era * 146097;
    const long long yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthFromMarch = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    const int month =
        static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return {year,
            month,
            day,
            static_cast<int>(secondOfDay / 3600),
            static_cast<int>(secondOfDay / 60 % 60),
            static_cast<int>(secondOfDay % 60)};
}

CivilFields FieldsAt(double secondsSince1970) {
    return FieldsOf(static_cast<long long>(std::floor(secondsSince1970)));
}

}  // namespace

long long CalendarDate::Year() const {
    return FieldsAt(m_dSecondsSince1970).year;
}
int CalendarDate::Month() const {
    return FieldsAt(m_dSecondsSince1970).month;
}
int CalendarDate::Day() const {
    return FieldsAt(m_dSecondsSince1970).day;
}
int CalendarDate::Hour() const {
    return FieldsAt(m_dSecondsSince1970).hour;
}
int CalendarDate::Minute() const {
    return FieldsAt(m_dSecondsSince1970).minute;
}
int CalendarDate::Second() const {
    return FieldsAt(m_dSecondsSince1970).second;
}
double CalendarDate::FractionOfSecond() const {
    return m_dSecondsSince1970 - std::floor(m_dSecondsSince1970);
}

std::string CalendarDate::ToIso8601() const {
    long long whole = static_cast<long long>(std::floor(m_dSecondsSince1970));
    long long micros = std::llround(FractionOfSecond() * 1e6);
    if (micros == 1000000) {  // rounded up into the next second
        ++whole;
        micros = 0;
    }
    const CivilFields f = FieldsOf(whole);
    char text[64];
    int used = std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02d", f.year, f.month,
                             f.day, f.hour, f.minute, f.second);
    if (micros != 0) {
        used += std::snprintf(text + used, sizeof text - used, ".%06lld", micros);
        while (text[used - 1] == '0') --used;
    }
    return std::string(text, used) + "Z";
}

CalendarDate CalendarDateFromUTCTime(const UTCDateTime& time, long zoneSecondsEastOfGmt) {
    // Seconds x 65536 + fraction fits 64 unsigned bits exactly (48 + 16 bits); the origin shift
    // is signed, so the difference is taken in 128 bits and converted to double once.
    const unsigned long long seconds =
        (static_cast<unsigned long long>(time.highSeconds) << 32) | time.lowSeconds;
    const unsigned long long units = seconds * kUnitsPerSecond + time.fraction;
    const __int128 originUnits =
        static_cast<__int128>(kSecondsFrom1904To1970 - zoneSecondsEastOfGmt) * kUnitsPerSecond;
    const __int128 unitsSince1970 = static_cast<__int128>(units) - originUnits;
    // Dividing by a power of two is exact in binary floating point.
    return CalendarDate(static_cast<double>(unitsSince1970) / kUnitsPerSecond);
}

// Reads nothing of the enumerator; the zone offset is the one in force at this call.
CalendarDate CUSBEnumMediaItem::UTCTimeToNSCalendarDate(UTCDateTime* time) {
    return CalendarDateFromUTCTime(*time, Service<TimeZone>::Get().SecondsEastOfGmtNow());
}
