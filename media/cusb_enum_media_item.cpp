#include "media/cusb_enum_media_item.h"

#include "media/cusb_media_item.h"
#include "media/media_entry_collector.h"
#include "plugin/shared/reference_count.h"
#include "text/ucs_primitives.h"

CUSBEnumMediaItem::CUSBEnumMediaItem(eMediaItemType typeMask, const UString& rootFolder)
    : CUSBEnumMediaItem(typeMask, rootFolder, FolderFromText(rootFolder)) {}

CUSBEnumMediaItem::CUSBEnumMediaItem(eMediaItemType typeMask, const UString& rootFolder,
                                     MediaFolderRef start)
    : m_strRootFolder(rootFolder),
      m_start(std::move(start)),
      m_itCurrent(m_lstMediaEntries.cend()),
      m_eTypeMask(typeMask) {}

bool CUSBEnumMediaItem::Init() {
    return ListDirectory(m_strRootFolder);
}

// The walk goes by the start folder's bytes; `root` is the text its entries are shown under,
// without a trailing "/" as the walk reports folders.
bool CUSBEnumMediaItem::ListDirectory(UString root) {
    CloseFolder();
    m_lstMediaEntries.clear();
    MediaFolder start = *m_start;
    start.text = WithoutTrailingSeparator(std::move(root));
    MediaEntryCollector collector(m_eTypeMask, start, m_lstMediaEntries);
    Service<FileSystem>::Get().WalkTree(start.Place(), collector);
    m_itCurrent = m_lstMediaEntries.cbegin();
    return true;
}

// The fresh reading every item needs, by its own name relative to its open folder.
bool CUSBEnumMediaItem::MeasureAgain(const MediaEntry& entry, FileIdentity& now) {
    if (m_heldFolder != entry.strFolder) {
        m_openFolder.reset();
        m_heldFolder = entry.strFolder;
        m_openFolder = Service<FileSystem>::Get().OpenFolderAt(entry.strFolder->Place());
    }
    return m_openFolder != nullptr && m_openFolder->Examine(entry.nameBytes, now);
}

void CUSBEnumMediaItem::CloseFolder() {
    m_openFolder.reset();
    m_heldFolder.reset();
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
    FileIdentity now;
    const bool measured = MeasureAgain(entry, now);
    IMediaItem* object = new CUSBMediaItem(entry, measured ? &now : nullptr);
    auto* item = reinterpret_cast<CPropMediaItem*>(record);
    ptucsncpy(item->itemName, entry.strName.c_str(), kRecordNameUnits);
    ptucsncpy(item->itemText2, entry.strText3.c_str(), kRecordNameUnits);
    item->itemKind = 3;
    item->itemType = entry.eType;
    item->itemTime = entry.nTime;
    item->itemObject = object;
    // Held no longer than its own items are handed out: while the host works between calls,
    // the card stays free to be unmounted whenever the next item lies in another folder.
    if (++m_itCurrent == m_lstMediaEntries.cend() || m_itCurrent->strFolder != m_heldFolder)
        CloseFolder();
    return FX_OK;
}

// Not offered: the cursor stays. The held folder is given up, as at the end of the list.
FxResult CUSBEnumMediaItem::Reset() {
    CloseFolder();
    return FX_E_NOTIMPL;
}
