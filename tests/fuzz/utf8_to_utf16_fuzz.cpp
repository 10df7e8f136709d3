// UTF-8 -> UTF-16 on arbitrary bytes: the measure equals the conversion, the output fits the
// caller's n + 1 units and is well-formed, and well-formed input survives a round trip.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/well_formed.h"
#include "text/transcode.h"

namespace {

// Bytes of `data` before its first zero: the part a conversion reads.
size_t TextLength(const uint8_t* data, size_t size) {
    const void* zero = std::memchr(data, 0, size);
    return zero == nullptr ? size : static_cast<const uint8_t*>(zero) - data;
}

std::vector<unsigned char> BackToUtf8(const unsigned short* units, unsigned int bytes) {
    const unsigned int needed = UTF16HostEndianToUTF8(units, bytes, nullptr);
    std::vector<unsigned char> utf8(needed);
    FUZZ_CHECK(UTF16HostEndianToUTF8(units, bytes, utf8.data()) == needed);
    return utf8;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto length = static_cast<unsigned int>(size);
    const unsigned int needed = UTF8ToUTF16HostEndian(data, length, nullptr);
    FUZZ_CHECK(needed % 2 == 0 && needed >= 2);
    const size_t units = needed / 2;
    // Callers size their buffer as n + 1 units for n input bytes; an exact heap block lets the
    // address sanitizer catch any write past it.
    FUZZ_CHECK(units <= size + 1);
    auto out = std::make_unique<unsigned short[]>(units);
    FUZZ_CHECK(UTF8ToUTF16HostEndian(data, length, out.get()) == needed);
    FUZZ_CHECK(out[units - 1] == 0);
    FUZZ_CHECK(std::find(out.get(), out.get() + units - 1, 0) == out.get() + units - 1);
    FUZZ_CHECK(fuzz::IsWellFormedUtf16(out.get(), units - 1));

    // Encoding the result again and decoding that gives the same units.
    const auto utf8 = BackToUtf8(out.get(), needed - 2);
    FUZZ_CHECK(fuzz::IsWellFormedUtf8(utf8.data(), utf8.size() - 1));
    std::vector<unsigned short> again(utf8.size());
    const unsigned int againBytes =
        UTF8ToUTF16HostEndian(utf8.data(), static_cast<unsigned int>(utf8.size()), again.data());
    FUZZ_CHECK(againBytes == needed);
    FUZZ_CHECK(std::equal(out.get(), out.get() + units, again.begin()));

    // Nothing is changed, only dropped: a well-formed text comes back byte for byte.
    const size_t text = TextLength(data, size);
    if (fuzz::IsWellFormedUtf8(data, text)) {
        FUZZ_CHECK(utf8.size() == text + 1);
        FUZZ_CHECK(std::memcmp(utf8.data(), data, text) == 0);
    } else {
        FUZZ_CHECK(utf8.size() < text + 1);
    }
    return 0;
}
