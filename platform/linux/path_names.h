// platform/linux/: the only place that calls the operating system.
#pragma once

#include <string>

// The folder that holds `path` ("." for a bare name, "/" for an entry of the root) and the
// last component of `path`. Neither strips a trailing "/".
std::string ParentFolder(const std::string& path);
std::string LastComponent(const std::string& path);

// A fresh hidden name for a temporary beside the destination, short enough for any file
// system whatever the destination's own name.
std::string HiddenTemporaryName();
