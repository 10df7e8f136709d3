// The growable UTF-16 string in which every stored text lives. Its layout is the standard
// library's, since the exported GetFileName and GetExtension take and return it.
#pragma once

#include <string>

using UString = std::basic_string<unsigned short>;

inline constexpr unsigned short kPathSeparator = '/';
