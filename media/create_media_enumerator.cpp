#include "media/create_media_enumerator.h"

#include <memory>

#include "media/cusb_enum_media_item.h"

FxResult CreateMediaItemEnumerator(eMediaItemType typeMask, const UString& root,
                                   IEnumMediaItem** out) {
    if (out == nullptr)
        return FX_E_INVALIDARG;
    auto enumerator = std::make_unique<CUSBEnumMediaItem>(typeMask, root);
    enumerator->Init();
    *out = enumerator.release();
    return FX_OK;
}
