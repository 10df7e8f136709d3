// The zero-terminated UTF-16 primitives on bounded inputs: every text lives in a heap block of
// exactly its size, so a read or write past the terminator or the count is caught.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "tests/fuzz/fuzz_check.h"
#include "text/case_table.h"
#include "text/ucs_primitives.h"
#include "text/ucs_string_library.h"

namespace {

using Units = std::vector<unsigned short>;

// A zero-terminated copy of `text` in a block of exactly its size.
std::unique_ptr<unsigned short[]> Terminated(const Units& text) {
    // The extra unit holds the terminator, so an empty text still gets a block of one zero unit.
    auto block = std::make_unique<unsigned short[]>(text.size() + 1);
    std::copy(text.begin(), text.end(), block.get());
    block[text.size()] = 0;
    return block;
}

// Folds A to Z only: 0x41 becomes 0x61, while 0xC4 stays as it is.
unsigned short Fold(unsigned short unit) {
    return unit >= 'A' && unit <= 'Z' ? unit - 'A' + 'a' : unit;
}

int ExpectedCompare(const Units& a, const Units& b) {
    for (size_t i = 0;; ++i) {
        // The ends are tested before any unit is read, so a shorter prefix gives exactly -1 or 1,
        // not a unit difference. "ab" against "abc" gives -1; "B" against "a" gives 98 - 97 = 1.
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
    // For "abc", whole is 4: count -1 writes all 4 units, count 9 also 4, and count 2 just 'a' and
    // 'b' with no terminator.
    const size_t written = count < 0 ? whole : std::min<size_t>(count, whole);
    // The block is exactly as large as what may be written; count 0 writes nothing at all.
    auto destination = std::make_unique<unsigned short[]>(std::max<size_t>(written, 1));
    // A marker to show that count 0 leaves the destination alone; the block has at least one unit
    // to hold it.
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
    // Swapping the arguments must flip the sign; the magnitudes are already covered by the line
    // above.
    FUZZ_CHECK((result < 0) == (mystricmp(right.get(), left.get()) > 0));
    FUZZ_CHECK(mystricmp(left.get(), left.get()) == 0);
}

void CheckNameSplit(const Units& text) {
    const UString name(text.begin(), text.end());
    const UString stem = GetFileName(name), extension = GetExtension(name);
    if (name.find(u'.') == UString::npos) {
        FUZZ_CHECK(stem == name && extension.empty());
    } else {
        // Together these two checks pin the split to the last dot: "a.b.c" must give "a.b" and
        // "c", and "a." gives "a" and an empty extension.
        FUZZ_CHECK(extension.find(u'.') == UString::npos);
        FUZZ_CHECK(stem + static_cast<unsigned short>('.') + extension == name);
    }
}

void CheckConcatenateAndSearch(const Units& a, const Units& b) {
    const auto left = Terminated(a), right = Terminated(b);
    auto joined = std::make_unique<unsigned short[]>(a.size() + b.size() + 1);
    // Concatenation needs a terminated text to append to, so the copy comes first. The block has
    // room for both texts and one terminator.
    ptucscpy(joined.get(), left.get());
    FUZZ_CHECK(ptucscat(joined.get(), right.get()) == joined.get());
    FUZZ_CHECK(std::equal(a.begin(), a.end(), joined.get()));
    FUZZ_CHECK(std::equal(b.begin(), b.end(), joined.get() + a.size()));
    FUZZ_CHECK(joined[a.size() + b.size()] == 0);

    const auto found = std::search(a.begin(), a.end(), b.begin(), b.end());
    const unsigned short* at = ptucsstr(left.get(), right.get());
    // An empty b is found at the start of a. When a is empty too, that start equals a.end(), so
    // the end alone doesn't mean "not found".
    if (found == a.end() && !b.empty())
        FUZZ_CHECK(at == nullptr);
    else
        FUZZ_CHECK(at == left.get() + (found - a.begin()));
}

void CheckExactCompare(const Units& a, const Units& b, int count) {
    const auto left = Terminated(a), right = Terminated(b);
    // A negative count means no limit; the loop still ends, at the first difference or at the
    // shared terminator.
    const size_t limit = count < 0 ? SIZE_MAX : static_cast<size_t>(count);
    int expected = 0;
    for (size_t i = 0; i < limit; ++i) {
        // Past its end a text reads as zero, like its terminator. "ab" against "a" gives 0 for
        // count 1 and 98 - 0 = 98 for count 2.
        const int x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
        if (x != y || x == 0) {
            expected = x - y;
            break;
        }
    }
    FUZZ_CHECK(ptucsncmp(left.get(), right.get(), count) == expected);
    if (count < 0)
        FUZZ_CHECK(ptucscmp(left.get(), right.get()) == expected);
}

void CheckFindUnit(const Units& text, unsigned short unit) {
    const auto source = Terminated(text);
    const auto first = std::find(text.begin(), text.end(), unit);
    // A missing unit makes std::find return the end, so ptucschr is expected to point at the
    // terminator, not to return null.
    FUZZ_CHECK(ptucschr(source.get(), unit) == source.get() + (first - text.begin()));
    const auto last = std::find(text.rbegin(), text.rend(), unit);
    // The reverse search does answer null for a missing unit, and for zero, since the text itself
    // holds none. For 'a' in "aba", text.rend() - last is 3, giving index 2.
    const unsigned short* expected =
        last == text.rend() ? nullptr : source.get() + (text.rend() - last - 1);
    FUZZ_CHECK(ptucsrchr(source.get(), unit) == expected);
}

void CheckLowerCase(unsigned short unit) {
    const CaseMapping* end = gUcsUpperToLowerCase + kCaseMappingCount;
    // A plain linear scan of the table serves as the reference. A unit without an entry must
    // return false and still be stored unchanged.
    const CaseMapping* entry = std::find_if(
        gUcsUpperToLowerCase, end, [unit](const CaseMapping& m) { return m.upper == unit; });
    unsigned short lower = 0;
    FUZZ_CHECK(ptucslowerCase(unit, &lower) == (entry != end));
    FUZZ_CHECK(lower == (entry != end ? entry->lower : unit));
}

}  // namespace

// Layout: one byte for the bounded copy's count (signed, so negative counts occur), then
// units; a zero unit splits them into two texts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const int count = static_cast<int8_t>(data[0]);
    // An odd byte left over is dropped: 6 bytes of input give the count and 2 units.
    Units units((size - 1) / 2);
    if (!units.empty())
        std::memcpy(units.data(), data + 1, units.size() * 2);
    // Units 1 2 0 3 0 4 give a = {1, 2} and b = {3}; whatever follows a second zero is ignored.
    // Without a zero, b is empty. Neither text can contain a zero, which the checks rely on.
    const auto zero = std::find(units.begin(), units.end(), 0);
    const Units a(units.begin(), zero);
    const auto rest = zero == units.end() ? zero : zero + 1;
    const Units b(rest, std::find(rest, units.end(), 0));

    FUZZ_CHECK(ptucslen(nullptr) == 0);
    CheckLengthAndCopy(a);
    CheckBoundedCopy(a, count);
    CheckCompare(a, b);
    CheckNameSplit(a);
    CheckConcatenateAndSearch(a, b);
    CheckExactCompare(a, b, count);
    // Repeated without a limit so that ptucscmp is checked on every input, not just when the count
    // byte is negative.
    CheckExactCompare(a, b, -1);
    CheckFindUnit(a, b.empty() ? 0 : b[0]);
    CheckLowerCase(a.empty() ? 0 : a[0]);
    return 0;
}
