#include "media/cusb_media_item.h"

#include <algorithm>

#include "platform/file_system.h"
#include "plugin/shared/reference_count.h"
#include "text/transcode.h"
#include "text/ucs_primitives.h"

namespace {

unsigned int ByteLength(const UString& text) {
    return static_cast<unsigned int>(text.size() * 2);
}

}  // namespace

CUSBMediaItem::CUSBMediaItem(const unsigned short* name, const unsigned short* folder,
                             long long time, long long /*size*/, eMediaItemType type)
    : m_strName(name), m_strFolder(folder), m_eType(type), m_nTime(time) {
    uint64_t size = 0;
    if (Service<FileSystem>::Get().FileSize(PathUtf8(), size))
        m_nSize = size;
}

UString CUSBMediaItem::Path() const {
    return m_strFolder + kPathSeparator + m_strName;
}

// One buffer with room for the longest conversion (3 bytes a unit), each text converted in
// one pass: the path is built for every item the host receives.
std::string CUSBMediaItem::PathUtf8() const {
    std::string path(3 * (m_strFolder.size() + m_strName.size()) + 2, '\0');
    auto* out = reinterpret_cast<unsigned char*>(path.data());
    size_t used = UTF16HostEndianToUTF8(m_strFolder.c_str(), ByteLength(m_strFolder), out) - 1;
    out[used++] = kPathSeparator;
    used += UTF16HostEndianToUTF8(m_strName.c_str(), ByteLength(m_strName), out + used) - 1;
    path.resize(used);
    return path;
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
    if (capacity < m_strName.size() + m_strFolder.size() + 2)
        return FX_E_INVALIDARG;
    unsigned short* end = std::copy(m_strFolder.begin(), m_strFolder.end(), buffer);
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
    return m_nSize != 0 ? FX_OK : FX_E_NOTIMPL;
}
