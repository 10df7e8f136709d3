/*
 * Lends a host-owned format list to the library as a rewindable enumerator that copies one entry
 * at a time into the caller's record.
 */
#include "host/client/host_file_format.h"

#include <algorithm>

namespace {

constexpr long kNoMoreFormats = 1;

}  // namespace

bool HostFileFormat::QueryInterface(long /*iid*/, void** /*out*/) {
    return false;
}

long HostFileFormat::ResetFormats() {
    next_ = 0;
    return 0;
}

long HostFileFormat::NextFormat(CProp* record) {
    if (next_ >= formats_.size())
        return kNoMoreFormats;
    // Refuse a record of another size rather than write past it.
    if (record == nullptr || record->propSize != kFileFormatRecordSize)
        return kNoMoreFormats;
    auto* format = reinterpret_cast<CPropFileFormat*>(record);
    // Advances only after the record has passed its checks, so a refused call skips no format.
    const HostFormat& next = formats_[next_++];
    // Zeroing the whole field keeps units of an earlier, longer extension from trailing a shorter
    // one.
    std::fill(std::begin(format->formatExt), std::end(format->formatExt), 0);
    std::copy_n(next.extension.begin(), std::min(next.extension.size(), kMaxExtensionUnits),
                format->formatExt);
    format->formatType = static_cast<unsigned int>(next.type);
    return 0;
}
