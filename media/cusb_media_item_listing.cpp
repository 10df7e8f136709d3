#include "media/create_media_enumerator.h"
#include "media/cusb_media_item.h"

// A folder item lists the tree of the folder that holds it, not its own path, reached by that
// folder's bytes.
FxResult CUSBMediaItem::EnumMediaItems(eMediaItemType type, IEnumMediaItem** out, bool /*flag*/) {
    if ((m_eType & eMediaItemFolder) == 0)
        return FX_E_NOTIMPL;
    return CreateMediaItemEnumerator(type, m_strFolder->text, m_strFolder, out);
}
