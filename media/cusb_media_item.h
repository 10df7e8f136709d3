// One file (or folder) on a source, as the host receives it in a media item record. It holds
// copies of its texts and no open file; its path is always folder + "/" + name.
#pragma once

#include <string>

#include "plugin/contract/fx_interfaces.h"
#include "text/ustring.h"

class CUSBMediaItem final : public IMediaItem, public IMediaItemProperties {
  public:
    // `size` is not used: the size is read afresh from the file system.
    CUSBMediaItem(const unsigned short* name, const unsigned short* folder, long long time,
                  long long size, eMediaItemType type);
    ~CUSBMediaItem() = default;
    bool CleanUp() { return true; }
    FxResult ValidatePermsAndSpace(const unsigned short* /*destination*/) { return FX_OK; }

    // IFxBase (both interfaces)
    bool QueryInterface(long iid, void** out) override;
    long AddRef() override;
    long Release() override;

    // IMediaItem
    FxResult EnumMediaItems(eMediaItemType type, IEnumMediaItem** out, bool flag) override;
    FxResult Acquire(const unsigned short* destination, bool deleteAfter,
                     FxProgressCallback progress) override;  // cusb_media_item_transfer.cpp
    FxResult Delete() override;                              // cusb_media_item_transfer.cpp
    FxResult GetThumbnailSize(unsigned long&) override { return FX_E_NOTIMPL; }
    FxResult GetThumbnailData(unsigned char**, unsigned long) override { return FX_E_NOTIMPL; }

    // IMediaItemProperties
    FxResult GetName(unsigned short* buffer, unsigned long capacity) override;
    FxResult GetAbsName(unsigned short* buffer, unsigned long capacity) override;
    FxResult GetTime(long long& time) override;
    FxResult GetSize(unsigned long& size) override;
    eMediaItemType GetType() override { return m_eType; }

  private:
    bool IsFolderItem() const { return m_eType == eMediaItemFolder; }
    UString Path() const;
    std::string PathUtf8() const;

    long m_nRefCount = 1;
    UString m_strName;
    UString m_strFolder;
    UString m_strText3;
    eMediaItemType m_eType;
    unsigned long m_nSize = 0;
    long long m_nTime;
};
