#include "media/calendar_date.h"

#include <type_traits>

#include "media/cusb_enum_media_item.h"
#include "platform/time_zone.h"

// The host reads the returned value as one double; keep it that plain.
static_assert(std::is_trivially_copyable_v<CalendarDate> && sizeof(CalendarDate) == sizeof(double));

namespace {

constexpr long long kUnitsPerSecond = 65536;  // the record's fraction unit
constexpr long long kSecondsFrom1904To1970 = 2082844800;

}  // namespace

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
