#include <cstring>
#include <string>

#include "plugin/cusb_manager.h"
#include "text/ucs_primitives.h"
#include "volumes/cusb_enum_source.h"
#include "volumes/cusb_source.h"

FxResult CUSBManager::EnumSources(IEnumSource** out) {
    if (out == nullptr)
        return FX_E_INVALIDARG;
    auto* enumerator = new CUSBEnumSource();
    enumerator->Init();
    *out = enumerator;
    return FX_OK;
}

FxResult CUSBManager::CreateSource(const unsigned short* identifier, ISource** out) {
    // A null identifier would be read as soon as a volume is listed; refuse it up front.
    if (out == nullptr || identifier == nullptr)
        return FX_E_INVALIDARG;
    // A fresh scan: enumerators the host may hold play no part.
    IEnumSource* volumes = nullptr;
    if (static_cast<ISourceManager*>(this)->EnumSources(&volumes) != FX_OK)
        return FX_E_NOTFOUND;

    // One record serves the whole search. Its reserved bytes stay zero, so a path that fills
    // sourcePath without a terminator still ends inside the record when compared.
    CPropSource record;
    std::memset(&record, 0, sizeof record);
    record.header.propSize = kSourceRecordSize;
    bool found = false;
    while (!found && volumes->Next(&record.header) == FX_OK)
        found = mystricmp(record.sourcePath, identifier) == 0;
    // The source reaches the matched volume by its mount point's exact bytes, which its
    // record's text may not show exactly. EnumSources hands out its own enumerator.
    std::string mountPoint;
    if (found)
        mountPoint = *static_cast<CUSBEnumSource*>(volumes)->LastMountPoint();
    volumes->Release();
    if (!found)
        return FX_E_NOTFOUND;
    *out = new CUSBSource(UString(identifier), std::move(mountPoint));
    return FX_OK;
}
