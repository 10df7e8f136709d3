#include "media/cusb_enum_media_item.h"

#include "media/cusb_media_item.h"
#include "media/media_entry_collector.h"
#include "plugin/shared/reference_count.h"
#include "text/transcode.h"
#include "text/ucs_primitives.h"

CUSBEnumMediaItem::CUSBEnumMediaItem(eMediaItemType typeMask, const UString& rootFolder)
    : m_strRootFolder(rootFolder), m_itCurrent(m_lstMediaEntries.cend()), m_eTypeMask(typeMask) {}

bool CUSBEnumMediaItem::Init() {
    return ListDirectory(m_strRootFolder);
}

bool CUSBEnumMediaItem::ListDirectory(UString root) {
    m_lstMediaEntries.clear();
    MediaEntryCollector collector(m_eTypeMask, m_lstMediaEntries);
    Service<FileSystem>::Get().WalkTree(ToUtf8(root), collector);
    m_itCurrent = m_lstMediaEntries.cbegin();
    return true;
}

bool CUSBEnumMediaItem::QueryInterface(long /*iid*/, void** /*out*/) {
    return false;
}

long CUSBEnumMediaItem::AddRef() {
    return AddReference(m_nRefCount);
}

long CUSBEnumMediaItem::Release() {
    return ReleaseReference(this, m_nRefCount);
}

FxResult CUSBEnumMediaItem::GetCount(long* count) {
    if (count == nullptr)
        return FX_E_INVALIDARG;
    *count = -1;  // the count is not offered, although the list is complete
    return FX_OK;
}

FxResult CUSBEnumMediaItem::Next(CProp* record) {
    if (record == nullptr || record->propSize != kMediaItemRecordSize)
        return FX_E_INVALIDARG;
    if (m_itCurrent == m_lstMediaEntries.cend())
        return FX_E_ENDOFLIST;
    const MediaEntry& entry = *m_itCurrent;
    IMediaItem* object =
        new CUSBMediaItem(entry.strName.c_str(), entry.strFolder->c_str(), entry.nTime,
                          static_cast<long long>(entry.nSize), entry.eType);
    auto* item = reinterpret_cast<CPropMediaItem*>(record);
    ptucsncpy(item->itemName, entry.strName.c_str(), kRecordNameUnits);
    ptucsncpy(item->itemText2, entry.strText3.c_str(), kRecordNameUnits);
    item->itemKind = 3;
    item->itemType = entry.eType;
    item->itemTime = entry.nTime;
    item->itemObject = object;
    ++m_itCurrent;
    return FX_OK;
}

FxResult CUSBEnumMediaItem::Reset() {
    return FX_E_NOTIMPL;
}
