#include "media/item_compatibility.h"

#include "media/cusb_enum_media_item.h"
#include "plugin/cusb_manager.h"
#include "text/ucs_primitives.h"

bool MatchFormatExtension(const unsigned short* extension, eMediaItemType& type) {
    type = eMediaItemUnknown;
    for (const FileFormatEntry& format : CUSBManager::m_lstFileFormats) {
        const bool matches = mystricmp(format.strExtension.c_str(), extension) == 0 ||
                             (!format.strExtension.empty() && format.strExtension[0] == '*');
        if (matches) {
            type = format.eType;
            return true;
        }
    }
    return false;
}

bool CUSBEnumMediaItem::IsItemCompatible(const unsigned short* name, eMediaItemType& type) {
    return MatchFormatExtension(GetExtension(UString(name)).c_str(), type);
}
