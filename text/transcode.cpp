#include "text/transcode.h"

namespace {

constexpr bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Number of bytes a lead byte announces; 0 for bytes that cannot start a sequence.
constexpr unsigned SequenceLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC0 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF7)
        return 4;
    return 0;
}

constexpr char32_t kMinimumForLength[5] = {0, 0, 0x80, 0x800, 0x10000};

// Writes units when given a destination and counts them either way, so one pass serves both
// measuring and converting. Finish adds the terminator and answers the size in bytes.
template <class Unit>
class Writer {
  public:
    explicit Writer(Unit* dst) : dst_(dst) {}
    void Put(Unit unit) {
        if (dst_ != nullptr)
            dst_[count_] = unit;
        ++count_;
    }
    unsigned int Finish() {
        Put(0);
        return count_ * static_cast<unsigned int>(sizeof(Unit));
    }

  private:
    Unit* dst_;
    unsigned int count_ = 0;
};

void PutUtf8(Writer<unsigned char>& out, char32_t cp) {
    if (cp <= 0x7F) {
        out.Put(static_cast<unsigned char>(cp));
    } else if (cp <= 0x7FF) {
        out.Put(0xC0 | (cp >> 6));
        out.Put(0x80 | (cp & 0x3F));
    } else if (cp <= 0xFFFF) {
        out.Put(0xE0 | (cp >> 12));
        out.Put(0x80 | ((cp >> 6) & 0x3F));
        out.Put(0x80 | (cp & 0x3F));
    } else {
        out.Put(0xF0 | (cp >> 18));
        out.Put(0x80 | ((cp >> 12) & 0x3F));
        out.Put(0x80 | ((cp >> 6) & 0x3F));
        out.Put(0x80 | (cp & 0x3F));
    }
}

constexpr bool IsHighSurrogate(unsigned short u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
constexpr bool IsLowSurrogate(unsigned short u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

}  // namespace

unsigned int UTF8ToUTF16HostEndian(const unsigned char* src, unsigned int length,
                                   unsigned short* dst) {
    Writer<unsigned short> out(dst);
    unsigned int pos = 0;
    while (pos < length && src[pos] != 0) {
        const unsigned char lead = src[pos];
        const unsigned size = SequenceLength(lead);
        if (size == 0) {
            ++pos;
            continue;
        }
        // Accept continuation bytes one by one; on the first missing or wrong one, drop the
        // lead and those accepted so far.
        unsigned accepted = 1;
        while (accepted < size && pos + accepted < length && IsContinuation(src[pos + accepted]))
            ++accepted;
        if (accepted < size) {
            pos += accepted;
            continue;
        }
        char32_t cp = size == 1 ? lead : lead & (0x7F >> size);
        for (unsigned i = 1; i < size; ++i) cp = (cp << 6) | (src[pos + i] & 0x3F);
        pos += size;
        const bool overlong = cp < kMinimumForLength[size];
        const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
        if (overlong || surrogate || cp > 0x10FFFF)
            continue;
        if (cp <= 0xFFFF) {
            out.Put(static_cast<unsigned short>(cp));
        } else {
            out.Put(static_cast<unsigned short>(0xD800 + ((cp - 0x10000) >> 10)));
            out.Put(static_cast<unsigned short>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
    }
    return out.Finish();
}

unsigned int UTF16HostEndianToUTF8(const unsigned short* src, unsigned int length,
                                   unsigned char* dst) {
    Writer<unsigned char> out(dst);
    const unsigned int units = length / 2;  // an odd last byte is ignored
    unsigned int i = 0;
    while (i < units && src[i] != 0) {
        const unsigned short u = src[i];
        if (IsHighSurrogate(u)) {
            if (i + 1 < units && IsLowSurrogate(src[i + 1])) {
                PutUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (src[i + 1] - 0xDC00));
                i += 2;
            } else {
                ++i;
            }
            continue;
        }
        if (!IsLowSurrogate(u))
            PutUtf8(out, u);
        ++i;
    }
    return out.Finish();
}

unsigned int ptucsmbstowcs(unsigned short* dst, const char* src, unsigned int length) {
    return UTF8ToUTF16HostEndian(reinterpret_cast<const unsigned char*>(src), length, dst);
}

unsigned int ptucswcstombs(char* dst, const unsigned short* src, unsigned int length) {
    return UTF16HostEndianToUTF8(src, length, reinterpret_cast<unsigned char*>(dst));
}

std::string ToUtf8(const UString& text) {
    const auto length = static_cast<unsigned int>(text.size() * 2);
    const unsigned int needed = ptucswcstombs(nullptr, text.c_str(), length);
    std::string utf8(needed, '\0');
    ptucswcstombs(utf8.data(), text.c_str(), length);
    utf8.resize(needed - 1);  // drop the terminator; std::string keeps its own
    return utf8;
}

UString FromUtf8(std::string_view text) {
    // No UTF-8 sequence yields more units than it has bytes, plus one for the terminator.
    UString utf16(text.size() + 1, 0);
    const unsigned int bytes =
        ptucsmbstowcs(utf16.data(), text.data(), static_cast<unsigned int>(text.size()));
    utf16.resize(bytes / 2 - 1);
    return utf16;
}
