// Card files from the fuzzer: whatever bytes a file holds, the bounded read and the metadata
// reader answer without a fault, and any date they give is a real one.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>

#include "host/metadata/capture_time.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

void CheckTime(const CaptureInfo& info) {
    if (!info.time)
        return;
    const CaptureTime& time = *info.time;
    FUZZ_CHECK(time.month >= 1 && time.month <= 12 && time.day >= 1 && time.day <= 31);
    FUZZ_CHECK(time.hour <= 23 && time.minute <= 59 && time.second <= 60);
    FUZZ_CHECK(time.millisecond >= 0 && time.millisecond <= 999);
    FUZZ_CHECK(!IsoText(time).empty());
}

void CheckInfo(const CaptureInfo& info) {
    CheckTime(info);
    if (info.duration)
        FUZZ_CHECK(std::isfinite(*info.duration) && *info.duration >= 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::span<const unsigned char> file(data, size);
    CheckInfo(ParseCaptureInfo(file));

    // The same bytes as a file on the card, read through the bounded read.
    uint64_t bytesRead = 0;
    const ReadAt read = [&](uint64_t offset, std::span<unsigned char> into) -> long {
        if (offset >= size)
            return 0;
        const std::size_t n = std::min<std::size_t>(into.size(), size - offset);
        std::memcpy(into.data(), data + offset, n);
        bytesRead += n;
        return static_cast<long>(n);
    };
    const auto bytes = MetadataBytes(read, size);
    FUZZ_CHECK(bytes.size() <= kHeadBytes + kMovieBytes);
    FUZZ_CHECK(bytesRead <= kHeadBytes + kMovieBytes + 64 * 16);
    CheckInfo(ParseCaptureInfo(bytes));
    return 0;
}
