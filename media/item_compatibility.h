// Classifying names by the formats the host declared (CUSBManager::m_lstFileFormats).
#pragma once

#include "plugin/contract/fx_types.h"

// The first declared format whose extension equals `extension` (ASCII case ignored) or begins
// with "*" gives `type`; otherwise `type` is eMediaItemUnknown and the answer false.
bool MatchFormatExtension(const unsigned short* extension, eMediaItemType& type);
