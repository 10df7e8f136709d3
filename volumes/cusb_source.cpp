#include "volumes/cusb_source.h"

#include <utility>

#include "media/create_media_enumerator.h"

CUSBSource::CUSBSource(UString rootPath) : m_strRootPath(std::move(rootPath)) {}

bool CUSBSource::QueryInterface(long iid, void** out) {
    if (iid != kIidSource) {
        *out = nullptr;
        return false;
    }
    *out = static_cast<ISource*>(this);
    static_cast<ISource*>(this)->AddRef();
    return true;
}

long CUSBSource::AddRef() {
    ++m_nRefCount;
    return 0;
}

long CUSBSource::Release() {
    if (m_nRefCount == 0)
        return 0;
    if (--m_nRefCount > 0)
        return m_nRefCount;
    delete this;
    return 0;
}

FxResult CUSBSource::EnumMediaItems(eMediaItemType type, IEnumMediaItem** out, bool /*flag*/) {
    return CreateMediaItemEnumerator(type, m_strRootPath, out);
}
