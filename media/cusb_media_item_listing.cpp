#include "media/cusb_media_item.h"

// Listing the holding folder arrives with the media-listing work.
FxResult CUSBMediaItem::EnumMediaItems(eMediaItemType type, IEnumMediaItem** /*out*/,
                                       bool /*flag*/) {
    if ((m_eType & eMediaItemFolder) == 0)
        return FX_E_NOTIMPL;
    (void)type;
    return FX_E_NOTIMPL;
}
