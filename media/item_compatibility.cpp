/*
 * Cuts the extension from a name and has the declared formats decide its type.
 */
#include "media/cusb_enum_media_item.h"
#include "plugin/shared/format_registry.h"
#include "text/ucs_primitives.h"

bool CUSBEnumMediaItem::IsItemCompatible(const unsigned short* name, eMediaItemType& type) {
    return MatchFormatExtension(GetExtension(UString(name)).c_str(), type);
}
