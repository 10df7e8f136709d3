#include "media/create_media_enumerator.h"
#include "media/cusb_media_item.h"

// A folder item lists the tree of the folder that holds it, not its own path.
FxResult CUSBMediaItem::EnumMediaItems(eMediaItemType type, IEnumMediaItem** out, bool /*flag*/) {
    if ((m_eType & eMediaItemFolder) == 0)
        return FX_E_NOTIMPL;
    return CreateMediaItemEnumerator(type, m_strFolder, out);
}
