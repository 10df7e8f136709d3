// The interfaces of the host contract, operations in slot order. None declares a destructor:
// objects end only through Release. Nothing may be added, removed or moved.
//
// Ownership. Every object the plug-in hands out, through an out-parameter or a record's
// itemObject, arrives with one reference that belongs to the receiver, who ends it with
// Release. No object holds a reference to another: a source, an enumerator or an item stays
// usable after the object that produced it is released, and the manager may go first. Every
// object must be released before the library is unloaded. IFileFormat, ICallbackInterface and
// the progress callback belong to the host: the plug-in uses them only during the call that
// receives them and never adds or releases a reference.
//
// Pointers and buffers. Texts are UTF-16 in host byte order, zero-terminated; capacities are
// counted in units. Input texts and buffers are borrowed for the call and never kept. The
// object-creating operations, GetCount, Next and SetSupportedFileFormats test their pointers
// and answer FX_E_INVALIDARG for null; every other pointer or reference must be valid, as it is
// written or read without a test. An operation that fails writes nothing through its
// out-parameters unless its comment says otherwise.
//
// Threads. The host calls from one thread at a time, and the plug-in does all its work on that
// thread: it starts no thread, keeps no timer and calls the host back only from within the call
// that passed the callback. Reference counts and the process-wide format list are unguarded,
// so two threads must never call in at once.
#pragma once

#include "plugin/contract/fx_result.h"
#include "plugin/contract/fx_types.h"

class IEnumSource;
class ISource;
class IEnumMediaItem;
class ICallbackInterface;  // host-defined; the plug-in never calls, keeps or releases it

// Progress callback of Acquire: called once, on the caller's thread, with 100 after the copy
// ended (successfully or not) and before any deletion; the value is the plug-in's, lent for the
// call. Its result is ignored.
using FxProgressCallback = bool (*)(long&);

class IFxBase {
  public:
    // [out] out: the interface for `iid`, with one reference added that the caller owns.
    // false when the object offers no such interface: the manager, a source and an item then
    // store null; the two enumerators offer none and leave *out as it was.
    virtual bool QueryInterface(long iid, void** out) = 0;
    // Always 0, never the new count.
    virtual long AddRef() = 0;
    // The count left; 0 once the object is gone, after which no pointer to it may be used.
    virtual long Release() = 0;
};

// The manager's face to the host, handed out by FxPluginMain.
class IFxPlugin : public IFxBase {
  public:
    // [out] buffer: the plug-in's name, at most `size` units (260 at most) with its terminator
    // when there is room; a shorter buffer gets the name cut without one. Null: nothing written.
    virtual void GetPluginName(unsigned short* buffer, unsigned int size) = 0;
    virtual int GetPluginType() = 0;
    // [out] uid: the plug-in's fixed identifier, the same bytes as every source record's
    // managerUID.
    virtual void GetPluginUID(unsigned char (&uid)[16]) = 0;
    virtual void OnLoad() = 0;    // does nothing
    virtual void OnUnload() = 0;  // does nothing
};

class IFileFormat;

class ISourceManager : public IFxBase {
  public:
    virtual FxResult Init() = 0;  // FX_OK; nothing to prepare
    // [out] out: a new enumerator over the removable volumes mounted now, scanned once, here.
    virtual FxResult EnumSources(IEnumSource** out) = 0;
    // [in] identifier: a sourcePath from a source record, borrowed; compared with a fresh scan,
    // ignoring ASCII case. [out] out: a new source whose root is the caller's text as given.
    // FX_E_NOTFOUND when no removable volume of the scan has that path.
    virtual FxResult CreateSource(const unsigned short* identifier, ISource** out) = 0;
    // FX_E_NOTIMPL: the plug-in reports no events. Neither argument is read or kept.
    virtual FxResult RegisterEventCallbackFunc(ICallbackInterface* callback,
                                               eSourceEventType event) = 0;
    virtual FxResult UnRegisterEventCallbackFunc(ICallbackInterface* callback) = 0;
    // [in] formats: the host's enumerator, used only during this call (no reference taken).
    // Replaces the process-wide format list, which serves every enumerator created from then
    // on, through any manager, until the next call. Call it before listing media items.
    virtual FxResult SetSupportedFileFormats(IFileFormat* formats) = 0;
    // [in] name: copied (up to 254 units, cut before its first ASCII digit); must not be null.
    virtual FxResult SetApplicationName(const unsigned short* name) = 0;
};

class ISourceManagerCapabilities : public IFxBase {
  public:
    // [out] cap: the manager's fixed capabilities. Both answer FX_OK.
    virtual FxResult GetPushPullStatus(eSourceManagerCap& cap) = 0;
    virtual FxResult GetSourceDetectionStatus(eSourceManagerDetectCap& cap) = 0;
};

// A snapshot taken when the enumerator was created: later changes on disk are seen only by a
// new enumerator.
class IEnum : public IFxBase {
  public:
    // [out] count: the number of sources; the media item enumerator answers -1 (not offered).
    virtual FxResult GetCount(long* count) = 0;
    // [in, out] record: owned by the caller, its propSize set to the record's size (3648 for a
    // source, 1080 for a media item); checked before anything is written, so a wrong size is
    // FX_E_INVALIDARG even at the end. Filled with the next entry, or FX_E_ENDOFLIST. The
    // plug-in keeps no pointer to it; a media item record's itemObject is a new object that the
    // caller owns, whether or not it is used.
    virtual FxResult Next(CProp* record) = 0;
    // Back to the first source; the media item enumerator answers FX_E_NOTIMPL and stays put.
    virtual FxResult Reset() = 0;
};

class IEnumSource : public IEnum {};
class IEnumMediaItem : public IEnum {};

// One removable volume, opened by CreateSource.
class ISource : public IFxBase {
  public:
    // [in] type: a mask of eMediaItemFile and eMediaItemFolder, the kinds to list.
    // [out] out: a new enumerator of the matching files and folders anywhere below the root,
    // walked once, during this call. `flag` changes nothing.
    virtual FxResult EnumMediaItems(eMediaItemType type, IEnumMediaItem** out, bool flag) = 0;
    // FX_E_NOTIMPL: the host works item by item. No argument is read or written.
    virtual FxResult AcquireAllMediaItems(eMediaItemType type, const unsigned short* destination,
                                          unsigned long& count, bool deleteAfter,
                                          FxProgressCallback progress) = 0;
    virtual FxResult DeleteAllMediaItems(eMediaItemType type, unsigned long& count,
                                         FxProgressCallback progress) = 0;
    // FX_E_NOUI: the plug-in has no user interface. No argument is read or written.
    virtual FxResult ShowUI(void* parent, IEnumMediaItem** out) = 0;
};

// One listed file or folder. It holds no open file, so it never keeps a volume busy; acting on
// it reads the file system afresh.
class IMediaItem : public IFxBase {
  public:
    // As ISource::EnumMediaItems, below the folder that holds this item; FX_E_NOTIMPL unless
    // the item's type has the folder bit.
    virtual FxResult EnumMediaItems(eMediaItemType type, IEnumMediaItem** out, bool flag) = 0;
    // [in] destination: the full path of a file to create, borrowed; its folder must exist.
    // Never overwrites: FX_E_EXISTS for a file there, FX_E_BADDEST for a folder there or a
    // missing parent, FX_E_NOTFOUND when the item's file is gone, FX_E_FAIL when the copy
    // failed (nothing is left under the destination name). [in] progress: may be null; see
    // FxProgressCallback. With deleteAfter, the original is removed only after a complete copy
    // and the result is then Delete's. Blocks the calling thread for the whole copy.
    // FX_E_NOTIMPL for a folder item.
    virtual FxResult Acquire(const unsigned short* destination, bool deleteAfter,
                             FxProgressCallback progress) = 0;
    // Removes the item's file: FX_OK, FX_E_ACCESS when it is refused or already gone (and a
    // line goes to the system log), FX_E_NOTIMPL for a folder item. The object stays usable.
    virtual FxResult Delete() = 0;
    // FX_E_NOTIMPL: no thumbnails. Nothing is written.
    virtual FxResult GetThumbnailSize(unsigned long& size) = 0;
    virtual FxResult GetThumbnailData(unsigned char** data, unsigned long size) = 0;
};

// The item's properties, as read when it was listed (the size when the object was made).
class IMediaItemProperties : public IFxBase {
  public:
    // [out] buffer: the item's name with its terminator, `capacity` units; FX_E_INVALIDARG,
    // nothing written, when it does not fit.
    virtual FxResult GetName(unsigned short* buffer, unsigned long capacity) = 0;
    // [out] buffer: the item's absolute path (folder + "/" + name; a folder item's own folder)
    // with its terminator. Needs room for folder, name and two units more, else FX_E_INVALIDARG
    // with nothing written.
    virtual FxResult GetAbsName(unsigned short* buffer, unsigned long capacity) = 0;
    // [out] time: the modification time in whole seconds since 1970-01-01 UTC; 0 when unknown.
    virtual FxResult GetTime(long long& time) = 0;
    // [out] size: bytes, always written; FX_E_NOTIMPL when it is 0 (empty, or unreadable).
    virtual FxResult GetSize(unsigned long& size) = 0;
    // The type of the first declared format that the name matched, folders included.
    virtual eMediaItemType GetType() = 0;
};

// Implemented by the host. The plug-in calls only slot 4 (ResetFormats, result ignored) and
// slot 8 (NextFormat: 0 when a format was written into the record, anything else at the end).
// [in, out] record of NextFormat: the plug-in's, prepared once and lent for each call, so a
// field the host leaves alone keeps the previous format's value.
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
