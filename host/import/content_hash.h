// The content hash the import history keeps and --verify compares: XXH3, 64 bits.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// nullopt when the file cannot be opened or read to its end.
std::optional<uint64_t> HashFile(const std::filesystem::path& path);
// The same for an open file, read from its start.
std::optional<uint64_t> HashOpenFile(int fd);

// 16 lower-case hex digits, as the history stores it.
std::string HashText(uint64_t hash);
