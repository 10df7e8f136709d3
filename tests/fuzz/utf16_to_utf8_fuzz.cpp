// UTF-16 -> UTF-8 on arbitrary units (odd byte counts included): the measure equals the
// conversion, the output is well-formed UTF-8, and decoding it gives the input without its
// lone surrogates.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/well_formed.h"
#include "text/transcode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Units in their own exact block, so a read past `length` is caught; an odd last byte
    // stays in the length but must be ignored.
    const size_t count = size / 2;
    auto units = std::make_unique<unsigned short[]>(count + 1);
    std::memcpy(units.get(), data, count * 2);
    const auto length = static_cast<unsigned int>(size);

    const unsigned int needed = UTF16HostEndianToUTF8(units.get(), length, nullptr);
    FUZZ_CHECK(needed >= 1);
    auto out = std::make_unique<unsigned char[]>(needed);
    FUZZ_CHECK(UTF16HostEndianToUTF8(units.get(), length, out.get()) == needed);
    FUZZ_CHECK(out[needed - 1] == 0);
    FUZZ_CHECK(std::memchr(out.get(), 0, needed - 1) == nullptr);
    FUZZ_CHECK(fuzz::IsWellFormedUtf8(out.get(), needed - 1));

    const size_t text = std::find(units.get(), units.get() + count, 0) - units.get();
    const auto expected = fuzz::WithoutLoneSurrogates(units.get(), text);
    // At most three bytes per unit; a pair takes four for two units.
    FUZZ_CHECK(needed - 1 <= 3 * expected.size());

    std::vector<unsigned short> back(needed);
    const unsigned int backBytes = UTF8ToUTF16HostEndian(out.get(), needed, back.data());
    FUZZ_CHECK(backBytes == 2 * (expected.size() + 1));
    FUZZ_CHECK(std::equal(expected.begin(), expected.end(), back.begin()));
    return 0;
}
