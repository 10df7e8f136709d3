// The host's ISource for one removable volume. It knows only its root path, the identifier
// text exactly as the caller gave it, with the exact bytes of the mount point that text
// matched, and never checks later whether the volume is mounted.
#pragma once

#include <string>

#include "media/media_folder.h"
#include "plugin/contract/fx_interfaces.h"
#include "text/ustring.h"

class CUSBSource final : public ISource {
  public:
    CUSBSource(UString rootPath, std::string mountPoint);
    ~CUSBSource() = default;
    const UString& RootPath() const { return m_strRootPath; }
    const std::string& MountPoint() const { return *m_root->root; }

    // IFxBase
    bool QueryInterface(long iid, void** out) override;
    long AddRef() override;
    long Release() override;

    // ISource. Whole-source acquire and delete are not offered: the host works item by item.
    FxResult EnumMediaItems(eMediaItemType type, IEnumMediaItem** out, bool flag) override;
    FxResult AcquireAllMediaItems(eMediaItemType, const unsigned short*, unsigned long&, bool,
                                  FxProgressCallback) override {
        return FX_E_NOTIMPL;
    }
    FxResult DeleteAllMediaItems(eMediaItemType, unsigned long&, FxProgressCallback) override {
        return FX_E_NOTIMPL;
    }
    FxResult ShowUI(void*, IEnumMediaItem**) override { return FX_E_NOUI; }

  private:
    long m_nRefCount = 1;
    const UString m_strRootPath;
    const MediaFolderRef m_root;  // the text shown, reached by the mount point's bytes
};
