// The formats the host declared: the one place that writes the list and matches names against
// it. The list itself is CUSBManager::m_lstFileFormats, because the library exports it under
// that name; the manager's SetSupportedFileFormats and the media enumerator both come here.
#pragma once

#include <vector>

#include "plugin/contract/fx_interfaces.h"
#include "text/ustring.h"

// One declared format: an extension (without the dot, in the host's letter case) and the type
// that matching names receive.
struct FileFormatEntry {
    UString strExtension;
    eMediaItemType eType;
};

using FileFormatList = std::vector<FileFormatEntry>;

// The process-wide list, shared by every object of the library. Defined beside the other
// exported statics (plugin/cusb_manager.cpp); only this unit and tests touch it.
FileFormatList& DeclaredFormats();

// Replaces the list with what `formats` delivers after ResetFormats, in the host's order.
// Used only during the call; no reference is taken.
void ReplaceDeclaredFormats(IFileFormat& formats);

// The first declared format whose extension equals `extension` (ASCII case ignored) or begins
// with "*" gives `type`; otherwise `type` is eMediaItemUnknown and the answer false.
bool MatchFormatExtension(const unsigned short* extension, eMediaItemType& type);
