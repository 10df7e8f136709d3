// The host's IEnumMediaItem: lists the media items below one folder. The whole tree is walked
// once, at creation; Next hands out one record per kept entry, each with a new media item.
#pragma once

#include <deque>
#include <memory>

#include "media/media_folder.h"
#include "platform/file_system.h"
#include "plugin/contract/fx_interfaces.h"
#include "text/export.h"
#include "text/ustring.h"

class CalendarDate;  // media/calendar_date.h

// One kept file or folder; its path is strFolder + "/" + strName, shown as their texts and
// reached by their bytes.
struct MediaEntry {
    UString strName;
    MediaFolderRef strFolder;  // shared by all entries of a folder
    UString strText3;          // always empty
    long long nTime;           // whole seconds since 1970
    unsigned long nSize;
    eMediaItemType eType;   // the type of the first matching format
    std::string nameBytes;  // the name exactly as the folder gave it
    FileIdentity identity;  // the file as the walk found it
};

// Growing a deque never moves the entries already kept: a card of 100,000 files is listed
// without copying its entries or touching their memory twice.
using MediaEntryList = std::deque<MediaEntry>;

class CUSBEnumMediaItem final : public IEnumMediaItem {
  public:
    // Over a folder known by its text alone, its UTF-8 taken for its bytes.
    CUSBEnumMediaItem(eMediaItemType typeMask, const UString& rootFolder);
    // `start` is where the root folder's text `rootFolder` lies.
    CUSBEnumMediaItem(eMediaItemType typeMask, const UString& rootFolder, MediaFolderRef start);
    ~CUSBEnumMediaItem() = default;

    bool Init();
    bool ListDirectory(UString root);
    bool CleanUp() { return true; }

    // Classifies a name by the declared formats; always sets `type`.
    bool IsItemCompatible(const unsigned short* name, eMediaItemType& type);

    // The instant of a 1904-based date record, shifted by the system zone's present offset.
    FX_EXPORT CalendarDate UTCTimeToNSCalendarDate(UTCDateTime* time);  // calendar_date.cpp

    // IFxBase
    bool QueryInterface(long iid, void** out) override;
    long AddRef() override;
    long Release() override;

    // IEnum
    FxResult GetCount(long* count) override;
    FxResult Next(CProp* record) override;
    FxResult Reset() override;

  private:
    bool MeasureAgain(const MediaEntry& entry, FileIdentity& now);
    void CloseFolder();

    long m_nRefCount = 1;
    UString m_strRootFolder;
    MediaFolderRef m_start;
    MediaEntryList m_lstMediaEntries;
    MediaEntryList::const_iterator m_itCurrent;
    eMediaItemType m_eTypeMask;
    // The folder whose items are being handed out, held open only meanwhile: a descriptor
    // held on the card keeps it from being unmounted.
    MediaFolderRef m_heldFolder;
    std::unique_ptr<OpenFolder> m_openFolder;
};
