// Shared by the two EnumMediaItems operations (source and folder item): checks `out`, builds
// and lists a CUSBEnumMediaItem over `root`, and hands its one reference to the caller.
#pragma once

#include "plugin/contract/fx_interfaces.h"
#include "text/ustring.h"

FxResult CreateMediaItemEnumerator(eMediaItemType typeMask, const UString& root,
                                   IEnumMediaItem** out);
