// Shared by the two EnumMediaItems operations (source and folder item): checks `out`, builds
// and lists a CUSBEnumMediaItem over `root`, and hands its one reference to the caller.
#pragma once

#include "media/media_folder.h"
#include "plugin/contract/fx_interfaces.h"
#include "text/ustring.h"

// `start` is where the folder with the text `root` lies.
FxResult CreateMediaItemEnumerator(eMediaItemType typeMask, const UString& root,
                                   MediaFolderRef start, IEnumMediaItem** out);

// Over a folder known only by its text (its UTF-8 taken for its bytes).
FxResult CreateMediaItemEnumerator(eMediaItemType typeMask, const UString& root,
                                   IEnumMediaItem** out);
