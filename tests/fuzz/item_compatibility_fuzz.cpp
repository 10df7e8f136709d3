// Format lists and names from the fuzzer: SetSupportedFileFormats through a host enumerator
// that writes some record fields and leaves others, then IsItemCompatible of a name, both
// checked against a plain account of the matching rule.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "media/cusb_enum_media_item.h"
#include "plugin/cusb_manager.h"
#include "tests/fuzz/fuzz_check.h"
#include "text/ucs_primitives.h"

namespace {

struct FormatWrite {
    bool writesExtension, writesType;
    unsigned short extension[8];
    unsigned int type;
};

// Takes `size` bytes from the input, or zeros once it is used up.
class Reader {
  public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    void Take(void* out, size_t size) {
        if (size == 0)
            return;
        const size_t available = std::min(size, size_ - used_);
        std::memcpy(out, data_ + used_, available);
        std::memset(static_cast<uint8_t*>(out) + available, 0, size - available);
        used_ += available;
    }
    uint8_t Byte() {
        uint8_t byte;
        Take(&byte, 1);
        return byte;
    }
    std::vector<unsigned short> RestAsText() {
        std::vector<unsigned short> units((size_ - used_) / 2);
        Take(units.data(), units.size() * 2);
        units.push_back(0);
        return units;
    }

  private:
    const uint8_t* data_;
    size_t size_, used_ = 0;
};

class FuzzedFormats final : public IFileFormat {
  public:
    explicit FuzzedFormats(const std::vector<FormatWrite>& writes) : writes_(writes) {}
    bool QueryInterface(long, void**) override { return false; }
    long AddRef() override { return 0; }
    long Release() override { return 0; }
    long ResetFormats() override { return 0; }
    long Reserved5() override { return 0; }
    long Reserved6() override { return 0; }
    long Reserved7() override { return 0; }
    long NextFormat(CProp* record) override {
        FUZZ_CHECK(record->propKind == kFileFormatRecordKind);
        FUZZ_CHECK(record->propSize == kFileFormatRecordSize);
        if (next_ == writes_.size())
            return 1;
        auto* format = reinterpret_cast<CPropFileFormat*>(record);
        const FormatWrite& write = writes_[next_++];
        if (write.writesExtension)
            std::memcpy(format->formatExt, write.extension, sizeof write.extension);
        if (write.writesType)
            format->formatType = write.type;
        return 0;
    }

  private:
    const std::vector<FormatWrite>& writes_;
    size_t next_ = 0;
};

using Units = std::basic_string<unsigned short>;

unsigned short Fold(unsigned short unit) {
    return unit >= 'A' && unit <= 'Z' ? unit - 'A' + 'a' : unit;
}

bool SameIgnoringAsciiCase(const Units& a, const Units& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i]))
            return false;
    return true;
}

// What the list should hold: each record as the host left it, its extension cut at the first
// zero within the field.
std::vector<std::pair<Units, unsigned>> ExpectedList(const std::vector<FormatWrite>& writes) {
    std::vector<std::pair<Units, unsigned>> list;
    unsigned short extension[8] = {};
    unsigned int type = eMediaItemUnknown;
    for (const auto& write : writes) {
        if (write.writesExtension)
            std::memcpy(extension, write.extension, sizeof extension);
        if (write.writesType)
            type = write.type;
        size_t length = 0;
        while (length < 8 && extension[length] != 0) ++length;
        list.emplace_back(Units(extension, length), type);
    }
    return list;
}

}  // namespace

// Layout: a count of formats, then per format a byte of which fields are written, 16 bytes
// of extension and 4 of type; the rest is the name.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader input(data, size);
    std::vector<FormatWrite> writes(input.Byte() % 16);
    for (auto& write : writes) {
        const uint8_t fields = input.Byte();
        write.writesExtension = fields & 1;
        write.writesType = fields & 2;
        input.Take(write.extension, sizeof write.extension);
        input.Take(&write.type, sizeof write.type);
    }
    const auto name = input.RestAsText();

    FuzzedFormats formats(writes);
    CUSBManager manager;  // never released: it lives on the stack
    FUZZ_CHECK(manager.SetSupportedFileFormats(&formats) == FX_OK);
    const auto expected = ExpectedList(writes);
    FUZZ_CHECK(CUSBManager::m_lstFileFormats.size() == expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        FUZZ_CHECK(CUSBManager::m_lstFileFormats[i].strExtension == expected[i].first);
        FUZZ_CHECK(CUSBManager::m_lstFileFormats[i].eType == expected[i].second);
    }

    const Units whole(name.data());
    const auto dot = whole.rfind(u'.');
    const Units extension = dot == Units::npos ? Units() : whole.substr(dot + 1);
    const auto match = std::find_if(expected.begin(), expected.end(), [&](const auto& format) {
        const Units& declared = format.first;
        return SameIgnoringAsciiCase(declared, extension) ||
               (!declared.empty() && declared[0] == '*');
    });
    CUSBEnumMediaItem enumerator(eMediaItemFile, UString());
    eMediaItemType type{};
    FUZZ_CHECK(enumerator.IsItemCompatible(name.data(), type) == (match != expected.end()));
    FUZZ_CHECK(type == (match != expected.end() ? match->second : eMediaItemUnknown));
    return 0;
}
