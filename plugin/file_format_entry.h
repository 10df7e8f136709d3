// One format the host declared: an extension (without the dot, in the host's letter case) and
// the type that matching names receive.
#pragma once

#include <vector>

#include "plugin/contract/fx_types.h"
#include "text/ustring.h"

struct FileFormatEntry {
    UString strExtension;
    eMediaItemType eType;
};

using FileFormatList = std::vector<FileFormatEntry>;
