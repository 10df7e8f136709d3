// platform/linux/: the only place that calls the operating system.
#pragma once

#include <string>

// Removes the item at the destination path `path`, one the copy itself made: a file or a link
// with unlink, a folder with everything below it (links inside are removed, never followed).
// True when the item is gone.
bool RemoveItemAt(const std::string& path);
