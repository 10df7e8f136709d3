#include "plugin/shared/format_registry.h"

#include <iterator>

#include "text/ucs_primitives.h"

namespace {

// One record serves every NextFormat call, so a field the host leaves alone keeps the previous
// format's value rather than a fresh default.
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

void ReplaceDeclaredFormats(IFileFormat& formats) {
    FileFormatList& list = DeclaredFormats();
    CPropFileFormat record = PreparedFormatRecord();
    formats.ResetFormats();
    list.clear();
    while (formats.NextFormat(&record.header) == 0)
        list.push_back({ExtensionOf(record), eMediaItemType{record.formatType}});
}

bool MatchFormatExtension(const unsigned short* extension, eMediaItemType& type) {
    type = eMediaItemUnknown;
    for (const FileFormatEntry& format : DeclaredFormats()) {
        const bool matches = mystricmp(format.strExtension.c_str(), extension) == 0 ||
                             (!format.strExtension.empty() && format.strExtension[0] == '*');
        if (matches) {
            type = format.eType;
            return true;
        }
    }
    return false;
}
