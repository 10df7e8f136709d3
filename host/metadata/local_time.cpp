/*
 * Formats a moment as local ISO 8601 time with its UTC offset. Ordinary dates are written straight
 * into a fixed-size string, and values that would not fit its two-digit slots go through fmt
 * instead.
 */
#include "host/metadata/local_time.h"

#include <fmt/format.h>

#include <cstdlib>
#include <ctime>

namespace {

// Two decimal digits of 0..99 at `at`.
char* PutTwo(char* at, long value) {
    at[0] = static_cast<char>('0' + value / 10);
    at[1] = static_cast<char>('0' + value % 10);
    return at + 2;
}

}  // namespace

std::string LocalIsoTime(int64_t secondsSince1970) {
    const auto seconds = static_cast<std::time_t>(secondsSince1970);
    std::tm local{};
    // A time that cannot be converted still yields text: its raw seconds after "@".
    if (localtime_r(&seconds, &local) == nullptr)
        return fmt::format("@{}", secondsSince1970);
    const long year = local.tm_year + 1900L;
    const long offsetMinutes = local.tm_gmtoff / 60;
    const long offset = std::labs(offsetMinutes);
    // PutTwo only handles 0 to 99, and the year is written as two such pairs.
    if (year < 0 || year > 9999 || offset / 60 > 99) {
        return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{:02}:{:02}", year,
                           local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                           local.tm_sec, offsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
    }
    // Digit by digit: a listing writes one time per item, and a card holds 100,000.
    std::string text(25, '\0');
    // The 25 characters are 10 for the date, 1 for "T", 8 for the time and 6 for the offset. Year
    // 2026 is written as 20 and 26.
    char* at = PutTwo(PutTwo(text.data(), year / 100), year % 100);
    *at++ = '-';
    at = PutTwo(at, local.tm_mon + 1);
    *at++ = '-';
    at = PutTwo(at, local.tm_mday);
    *at++ = 'T';
    at = PutTwo(at, local.tm_hour);
    *at++ = ':';
    at = PutTwo(at, local.tm_min);
    *at++ = ':';
    at = PutTwo(at, local.tm_sec);
    *at++ = offsetMinutes < 0 ? '-' : '+';
    at = PutTwo(at, offset / 60);
    *at++ = ':';
    PutTwo(at, offset % 60);
    return text;
}
