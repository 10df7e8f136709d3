/*
 * Formats a Unix time as local ISO 8601 time with its UTC offset, or as "@" and the raw seconds
 * when the conversion fails.
 */
#include "host/local_time.h"

#include <fmt/format.h>

#include <cstdlib>
#include <ctime>

std::string LocalIsoTime(int64_t secondsSince1970) {
    const auto seconds = static_cast<std::time_t>(secondsSince1970);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr)
        return fmt::format("@{}", secondsSince1970);
    // The sign is written apart from the digits: -12600 s is -210 minutes, giving "-03:30".
    const long offsetMinutes = local.tm_gmtoff / 60;
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{:02}:{:02}", local.tm_year + 1900,
                       local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                       offsetMinutes < 0 ? '-' : '+', std::labs(offsetMinutes) / 60,
                       std::labs(offsetMinutes) % 60);
}
