// The secret that lets the page, and only the page, talk to `fxhost serve`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// 128 bits from getrandom as 32 lowercase hex digits; nullopt when the kernel gives none.
std::optional<std::string> NewToken();

// Compares in time independent of where the texts first differ.
bool TokensEqual(std::string_view a, std::string_view b);
