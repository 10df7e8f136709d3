/*
 * Builds an enumerator and lists its folder before handing it out; the text-only overload just
 * derives the start folder.
 */
#include "media/create_media_enumerator.h"

#include <memory>

#include "media/cusb_enum_media_item.h"

FxResult CreateMediaItemEnumerator(eMediaItemType typeMask, const UString& root,
                                   MediaFolderRef start, IEnumMediaItem** out) {
    if (out == nullptr)
        return FX_E_INVALIDARG;
    // Owned here until release(), so an exception while listing frees it and leaves *out
    // untouched.
    auto enumerator = std::make_unique<CUSBEnumMediaItem>(typeMask, root, std::move(start));
    // Walks the whole tree now; the result is always true.
    enumerator->Init();
    *out = enumerator.release();
    return FX_OK;
}

FxResult CreateMediaItemEnumerator(eMediaItemType typeMask, const UString& root,
                                   IEnumMediaItem** out) {
    if (out == nullptr)
        return FX_E_INVALIDARG;
    return CreateMediaItemEnumerator(typeMask, root, FolderFromText(root), out);
}
