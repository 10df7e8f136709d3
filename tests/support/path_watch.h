// Waiting for a file or folder to appear, on the kernel's word (inotify) rather than a sleep.
#pragma once

#include <chrono>
#include <filesystem>

// Waits until `path` exists, at most `patience`; true once it does. The folders on the way to it
// may appear meanwhile too.
bool WaitUntilExists(const std::filesystem::path& path, std::chrono::milliseconds patience);
