// One file (or folder) on a source, as the host receives it in a media item record. It holds
// copies of its texts and no open file; its path is always folder + "/" + name. Every action
// reaches the file by the exact bytes the listing read and acts only on the very file that was
// listed, identified by its attributes.
#pragma once

#include <string>

#include "media/media_folder.h"
#include "platform/file_system.h"
#include "plugin/contract/fx_interfaces.h"
#include "text/ustring.h"

struct MediaEntry;  // media/cusb_enum_media_item.h

class CUSBMediaItem final : public IMediaItem, public IMediaItemProperties {
  public:
    // `size` is not used: the size is read afresh from the file system.
    // The folder is taken for its own root and the texts' UTF-8 for the bytes; the item is
    // the file found at that path now.
    CUSBMediaItem(const unsigned short* name, const unsigned short* folder, long long time,
                  long long size, eMediaItemType type);
    // A listed entry; `now` is the fresh reading of its name, null when it failed. The item is
    // the file that the listing found.
    CUSBMediaItem(const MediaEntry& entry, const FileIdentity* now);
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
    ItemPlace Place() const { return m_strFolder->Place(m_nameBytes); }
    std::string ShownPath() const;  // the path's text, as the log shows it
    FxResult RemoveAfterCopy(SourceItem& source);

    long m_nRefCount = 1;
    UString m_strName;
    MediaFolderRef m_strFolder;  // its text, its bytes and its volume root
    UString m_strText3;
    eMediaItemType m_eType;
    unsigned long m_nSize = 0;
    long long m_nTime;
    std::string m_nameBytes;
    FileIdentity m_identity;
    bool m_identityKnown = false;  // false: no file was found to act on
};
