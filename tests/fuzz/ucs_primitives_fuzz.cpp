// The zero-terminated UTF-16 primitives on bounded inputs: every text lives in a heap block of
// exactly its size, so a read or write past the terminator or the count is caught.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "tests/fuzz/fuzz_check.h"
#include "text/ucs_primitives.h"

namespace {

using Units = std::vector<unsigned short>;

// A zero-terminated copy of `text` in a block of exactly its size.
std::unique_ptr<unsigned short[]> Terminated(const Units& text) {
    auto block = std::make_unique<unsigned short[]>(text.size() + 1);
    std::copy(text.begin(), text.end(), block.get());
    block[text.size()] = 0;
    return block;
}

unsigned short Fold(unsigned short unit) {
    return unit >= 'A' && unit <= 'Z' ? unit - 'A' + 'a' : unit;
}

int ExpectedCompare(const Units& a, const Units& b) {
    for (size_t i = 0;; ++i) {
        if (i == a.size())
            return i == b.size() ? 0 : -1;
        if (i == b.size())
            return 1;
        if (Fold(a[i]) != Fold(b[i]))
            return Fold(a[i]) - Fold(b[i]);
    }
}

void CheckLengthAndCopy(const Units& text) {
    const auto source = Terminated(text);
    FUZZ_CHECK(ptucslen(source.get()) == static_cast<long>(text.size()));
    auto copy = std::make_unique<unsigned short[]>(text.size() + 1);
    FUZZ_CHECK(ptucscpy(copy.get(), source.get()) == copy.get());
    FUZZ_CHECK(std::equal(source.get(), source.get() + text.size() + 1, copy.get()));
}

void CheckBoundedCopy(const Units& text, int count) {
    const auto source = Terminated(text);
    const size_t whole = text.size() + 1;
    const size_t written = count < 0 ? whole : std::min<size_t>(count, whole);
    // The block is exactly as large as what may be written; count 0 writes nothing at all.
    auto destination = std::make_unique<unsigned short[]>(std::max<size_t>(written, 1));
    destination[0] = 0xABCD;
    ptucsncpy(destination.get(), source.get(), count);
    if (written == 0)
        FUZZ_CHECK(destination[0] == 0xABCD);
    FUZZ_CHECK(std::equal(source.get(), source.get() + written, destination.get()));
}

void CheckCompare(const Units& a, const Units& b) {
    const auto left = Terminated(a), right = Terminated(b);
    const int result = mystricmp(left.get(), right.get());
    FUZZ_CHECK(result == ExpectedCompare(a, b));
    FUZZ_CHECK((result < 0) == (mystricmp(right.get(), left.get()) > 0));
    FUZZ_CHECK(mystricmp(left.get(), left.get()) == 0);
}

void CheckNameSplit(const Units& text) {
    const UString name(text.begin(), text.end());
    const UString stem = GetFileName(name), extension = GetExtension(name);
    if (name.find(u'.') == UString::npos) {
        FUZZ_CHECK(stem == name && extension.empty());
    } else {
        FUZZ_CHECK(extension.find(u'.') == UString::npos);
        FUZZ_CHECK(stem + static_cast<unsigned short>('.') + extension == name);
    }
}

}  // namespace

// Layout: one byte for the bounded copy's count (signed, so negative counts occur), then
// units; a zero unit splits them into two texts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const int count = static_cast<int8_t>(data[0]);
    Units units((size - 1) / 2);
    if (!units.empty())
        std::memcpy(units.data(), data + 1, units.size() * 2);
    const auto zero = std::find(units.begin(), units.end(), 0);
    const Units a(units.begin(), zero);
    const auto rest = zero == units.end() ? zero : zero + 1;
    const Units b(rest, std::find(rest, units.end(), 0));

    FUZZ_CHECK(ptucslen(nullptr) == 0);
    CheckLengthAndCopy(a);
    CheckBoundedCopy(a, count);
    CheckCompare(a, b);
    CheckNameSplit(a);
    return 0;
}
