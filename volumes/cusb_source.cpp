/*
 * Serves one volume to the host as a reference-counted source and hands listing to
 * CreateMediaItemEnumerator, with the path and folder fixed at construction.
 */
#include "volumes/cusb_source.h"

#include <utility>

#include "media/create_media_enumerator.h"
#include "plugin/shared/reference_count.h"

// m_strRootPath is declared before m_root, so it is already built when RootFolder receives it; the
// order of those fields must stay.
CUSBSource::CUSBSource(UString rootPath, std::string mountPoint)
    : m_strRootPath(std::move(rootPath)),
      m_root(RootFolder(std::move(mountPoint), m_strRootPath)) {}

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
    return AddReference(m_nRefCount);
}

long CUSBSource::Release() {
    return ReleaseReference(this, m_nRefCount);
}

FxResult CUSBSource::EnumMediaItems(eMediaItemType type, IEnumMediaItem** out, bool /*flag*/) {
    return CreateMediaItemEnumerator(type, m_strRootPath, m_root, out);
}
