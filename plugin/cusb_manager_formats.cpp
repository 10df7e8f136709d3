#include "plugin/cusb_manager.h"

#include <iterator>

namespace {

// One record serves every NextFormat call: a field the host leaves alone keeps the previous
// format's value, as the host expects.
CPropFileFormat PreparedFormatRecord() {
    CPropFileFormat record{};
    record.header.propKind = kFileFormatRecordKind;
    record.header.propSize = kFileFormatRecordSize;
    record.formatType = eMediaItemUnknown;
    return record;
}

// The extension up to its first zero unit; a field without one is taken whole.
UString ExtensionOf(const CPropFileFormat& record) {
    const unsigned short* begin = record.formatExt;
    const unsigned short* end = begin;
    while (end != begin + std::size(record.formatExt) && *end != 0) ++end;
    return UString(begin, end);
}

}  // namespace

FxResult CUSBManager::SetSupportedFileFormats(IFileFormat* formats) {
    if (formats == nullptr)
        return FX_E_INVALIDARG;
    CPropFileFormat record = PreparedFormatRecord();
    formats->ResetFormats();
    m_lstFileFormats.clear();
    while (formats->NextFormat(&record.header) == 0)
        m_lstFileFormats.push_back({ExtensionOf(record), eMediaItemType{record.formatType}});
    return FX_OK;
}
