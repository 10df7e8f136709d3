// Modification times as users read them.
#pragma once

#include <cstdint>
#include <string>

// Local ISO-8601 with the zone offset, e.g. 2024-06-15T10:02:11+02:00.
std::string LocalIsoTime(int64_t secondsSince1970);
