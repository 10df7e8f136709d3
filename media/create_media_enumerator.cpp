#include "media/create_media_enumerator.h"

// The enumerator arrives with the media-listing work.
FxResult CreateMediaItemEnumerator(eMediaItemType /*typeMask*/, const UString& /*root*/,
                                   IEnumMediaItem** out) {
    if (out == nullptr) return FX_E_INVALIDARG;
    return FX_E_NOTIMPL;
}
