// platform/linux/: the only place that calls the operating system.
#pragma once

#include <errno.h>

#include <string>
#include <string_view>

// The folder that holds `path` ("." for a bare name, "/" for an entry of the root) and the
// last component of `path`. Neither strips a trailing "/".
std::string ParentFolder(const std::string& path);
std::string LastComponent(const std::string& path);

// A fresh hidden name for a temporary beside the destination, short enough for any file
// system whatever the destination's own name.
std::string HiddenTemporaryName();

// True for the names that HiddenTemporaryName gives, and for no other.
bool IsHiddenTemporaryName(std::string_view name);

// Calls `create` with fresh hidden names until it succeeds, or fails for another reason than
// the name being taken. Answers the name that `create` made, or an empty text.
template <class Create>
std::string CreateUnderHiddenName(Create create) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string name = HiddenTemporaryName();
        if (create(name.c_str()))
            return name;
        if (errno != EEXIST)
            break;
    }
    return {};
}
