/*
 * Answers the host's property queries about one file or folder from values settled at
 * construction. The constructors fix the name, folder, time and identity and take the size; the
 * getters then only hand these out, without touching the file system. The identity is what copying
 * and deleting later check the file against; without one they act on nothing.
 */
#include "media/cusb_media_item.h"

#include <algorithm>

#include "media/cusb_enum_media_item.h"
#include "platform/file_system.h"
#include "plugin/shared/reference_count.h"
#include "text/transcode.h"

CUSBMediaItem::CUSBMediaItem(const unsigned short* name, const unsigned short* folder,
                             long long time, long long /*size*/, eMediaItemType type)
    : m_strName(name),
      m_strFolder(FolderFromText(UString(folder))),
      m_eType(type),
      m_nTime(time),
      m_nameBytes(ToUtf8(m_strName)) {
    // Place() reads the folder and the name bytes, so this runs after the initialisers; on failure
    // the size stays 0.
    m_identityKnown = Service<FileSystem>::Get().ExamineItem(Place(), m_identity);
    if (m_identityKnown)
        m_nSize = m_identity.size;
}

// Keeps the listing's identity, not the fresh one, so later changes to the file are still noticed.
CUSBMediaItem::CUSBMediaItem(const MediaEntry& entry, const FileIdentity* now)
    : m_strName(entry.strName),
      m_strFolder(entry.strFolder),
      m_eType(entry.eType),
      m_nTime(entry.nTime),
      m_nameBytes(entry.nameBytes),
      m_identity(entry.identity),
      m_identityKnown(true) {
    // A name that now holds another file tells nothing of this one's size.
    if (now != nullptr && now->SameFile(m_identity))
        m_nSize = now->size;
}

std::string CUSBMediaItem::ShownPath() const {
    return ToUtf8(m_strFolder->text + kPathSeparator + m_strName);
}

bool CUSBMediaItem::QueryInterface(long iid, void** out) {
    IFxBase* found = nullptr;
    if (iid == kIidDefault || iid == kIidMediaItem) {
        found = static_cast<IMediaItem*>(this);
    } else if (iid == kIidMediaItemProperties) {
        found = static_cast<IMediaItemProperties*>(this);
    } else {
        *out = nullptr;
        return false;
    }
    *out = found;
    // The reference taken here is the caller's to release.
    found->AddRef();
    return true;
}

long CUSBMediaItem::AddRef() {
    return AddReference(m_nRefCount);
}

long CUSBMediaItem::Release() {
    return ReleaseReference(this, m_nRefCount);
}

FxResult CUSBMediaItem::GetName(unsigned short* buffer, unsigned long capacity) {
    if (capacity < m_strName.size() + 1)
        return FX_E_INVALIDARG;
    std::copy_n(m_strName.c_str(), m_strName.size() + 1, buffer);
    return FX_OK;
}

FxResult CUSBMediaItem::GetAbsName(unsigned short* buffer, unsigned long capacity) {
    // The same room is demanded of folder items, although their text is shorter.
    const UString& folder = m_strFolder->text;
    // The 2 covers separator and terminator: name "b.c" in folder "/a" needs 3 + 2 + 2 = 7 units.
    if (capacity < m_strName.size() + folder.size() + 2)
        return FX_E_INVALIDARG;
    unsigned short* end = std::copy(folder.begin(), folder.end(), buffer);
    if (!IsFolderItem()) {
        *end++ = kPathSeparator;
        end = std::copy(m_strName.begin(), m_strName.end(), end);
    }
    *end = 0;
    return FX_OK;
}

FxResult CUSBMediaItem::GetTime(long long& time) {
    time = m_nTime;
    return FX_OK;
}

FxResult CUSBMediaItem::GetSize(unsigned long& size) {
    size = m_nSize;
    // An empty file answers like an unmeasured one: size 0 with FX_E_NOTIMPL.
    return m_nSize != 0 ? FX_OK : FX_E_NOTIMPL;
}
