#include "media/cusb_media_item.h"

// Acquire and Delete arrive with the acquire work.
FxResult CUSBMediaItem::Acquire(const unsigned short* /*destination*/, bool /*deleteAfter*/,
                                FxProgressCallback /*progress*/) {
    return FX_E_NOTIMPL;
}

FxResult CUSBMediaItem::Delete() {
    return FX_E_NOTIMPL;
}
