// The interfaces of the host contract, operations in slot order. None declares a destructor:
// objects end only through Release. Nothing may be added, removed or moved.
//
// Ownership: an object handed out through an out-parameter or a record field carries one
// reference that belongs to the receiver. IFileFormat and the progress callback belong to the
// host and are used only during the call that receives them.
#pragma once

#include "plugin/contract/fx_result.h"
#include "plugin/contract/fx_types.h"

class IEnumSource;
class ISource;
class IEnumMediaItem;
class ICallbackInterface;  // host-defined; the plug-in never calls, keeps or releases it

// Progress callback of Acquire: told 100 once the copy is done. Its result is ignored.
using FxProgressCallback = bool (*)(long&);

class IFxBase {
  public:
    // true: *out holds the interface and one reference was added. false: see each class.
    virtual bool QueryInterface(long iid, void** out) = 0;
    virtual long AddRef() = 0;   // always 0
    virtual long Release() = 0;  // count left; 0 once the object is gone
};

class IFxPlugin : public IFxBase {
  public:
    virtual void GetPluginName(unsigned short* buffer, unsigned int size) = 0;  // size in units
    virtual int GetPluginType() = 0;
    virtual void GetPluginUID(unsigned char (&uid)[16]) = 0;
    virtual void OnLoad() = 0;
    virtual void OnUnload() = 0;
};

class IFileFormat;

class ISourceManager : public IFxBase {
  public:
    virtual FxResult Init() = 0;
    virtual FxResult EnumSources(IEnumSource** out) = 0;
    virtual FxResult CreateSource(const unsigned short* identifier, ISource** out) = 0;
    virtual FxResult RegisterEventCallbackFunc(ICallbackInterface* callback,
                                               eSourceEventType event) = 0;
    virtual FxResult UnRegisterEventCallbackFunc(ICallbackInterface* callback) = 0;
    virtual FxResult SetSupportedFileFormats(IFileFormat* formats) = 0;  // host keeps ownership
    virtual FxResult SetApplicationName(const unsigned short* name) = 0;
};

class ISourceManagerCapabilities : public IFxBase {
  public:
    virtual FxResult GetPushPullStatus(eSourceManagerCap& cap) = 0;
    virtual FxResult GetSourceDetectionStatus(eSourceManagerDetectCap& cap) = 0;
};

class IEnum : public IFxBase {
  public:
    virtual FxResult GetCount(long* count) = 0;
    virtual FxResult Next(CProp* record) = 0;  // record owned and sized by the caller
    virtual FxResult Reset() = 0;
};

class IEnumSource : public IEnum {};
class IEnumMediaItem : public IEnum {};

class ISource : public IFxBase {
  public:
    virtual FxResult EnumMediaItems(eMediaItemType type, IEnumMediaItem** out, bool flag) = 0;
    virtual FxResult AcquireAllMediaItems(eMediaItemType type, const unsigned short* destination,
                                          unsigned long& count, bool deleteAfter,
                                          FxProgressCallback progress) = 0;
    virtual FxResult DeleteAllMediaItems(eMediaItemType type, unsigned long& count,
                                         FxProgressCallback progress) = 0;
    virtual FxResult ShowUI(void* parent, IEnumMediaItem** out) = 0;
};

class IMediaItem : public IFxBase {
  public:
    virtual FxResult EnumMediaItems(eMediaItemType type, IEnumMediaItem** out, bool flag) = 0;
    virtual FxResult Acquire(const unsigned short* destination, bool deleteAfter,
                             FxProgressCallback progress) = 0;
    virtual FxResult Delete() = 0;
    virtual FxResult GetThumbnailSize(unsigned long& size) = 0;
    virtual FxResult GetThumbnailData(unsigned char** data, unsigned long size) = 0;
};

class IMediaItemProperties : public IFxBase {
  public:
    virtual FxResult GetName(unsigned short* buffer, unsigned long capacity) = 0;
    virtual FxResult GetAbsName(unsigned short* buffer, unsigned long capacity) = 0;
    virtual FxResult GetTime(long long& time) = 0;
    virtual FxResult GetSize(unsigned long& size) = 0;
    virtual eMediaItemType GetType() = 0;
};

// Implemented by the host. The plug-in calls only slot 4 (ResetFormats, result ignored) and
// slot 8 (NextFormat: 0 when a format was written into the record, anything else at the end).
class IFileFormat : public IFxBase {
  public:
    virtual long ResetFormats() = 0;
    virtual long Reserved5() = 0;
    virtual long Reserved6() = 0;
    virtual long Reserved7() = 0;
    virtual long NextFormat(CProp* record) = 0;
};

// Interface identifiers understood by QueryInterface.
inline constexpr long kIidDefault = 0;  // ISourceManager of the manager, IMediaItem of an item
inline constexpr long kIidFxPlugin = 1;
inline constexpr long kIidSourceManager = 2;
inline constexpr long kIidSource = 3;
inline constexpr long kIidMediaItem = 6;
inline constexpr long kIidMediaItemProperties = 7;
inline constexpr long kIidSourceManagerCapabilities = 13;
