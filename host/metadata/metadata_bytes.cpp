// The bounded read of a card file's metadata, and the capture time of a file on the card.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "host/metadata/capture_time.h"
#include "host/metadata/iso_boxes.h"

namespace {

// Top-level boxes looked at before giving up on finding the movie box.
constexpr int kMaxBoxes = 64;

uint32_t Big32(const unsigned char* bytes) {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
           uint32_t{bytes[3]};
}

uint64_t Big64(const unsigned char* bytes) {
    return (uint64_t{Big32(bytes)} << 32) | Big32(bytes + 4);
}

bool ReadExactly(const ReadAt& read, uint64_t offset, std::span<unsigned char> into) {
    return read(offset, into) == static_cast<long>(into.size());
}

struct Box {
    uint64_t offset = 0;
    uint64_t size = 0;  // header included; 0: runs to the end of the file
    char type[4] = {};
};

std::optional<Box> BoxAt(const ReadAt& read, uint64_t offset, uint64_t fileSize) {
    unsigned char header[16];
    if (offset + 8 > fileSize || !ReadExactly(read, offset, {header, 8}))
        return std::nullopt;
    Box box{offset, Big32(header), {}};
    std::memcpy(box.type, header + 4, 4);
    if (box.size == 1) {
        if (offset + 16 > fileSize || !ReadExactly(read, offset + 8, {header + 8, 8}))
            return std::nullopt;
        box.size = Big64(header + 8);
        if (box.size < 16)
            return std::nullopt;
    } else if (box.size == 0) {
        box.size = fileSize - offset;
    } else if (box.size < 8) {
        return std::nullopt;
    }
    return box;
}

bool IsType(const Box& box, const char* type) {
    return std::memcmp(box.type, type, 4) == 0;
}

// The file type box and the start of the movie box, as one small file of their own: enough
// for the creation time, which the movie header at the start of the movie box holds.
std::vector<unsigned char> MovieAfterMediaData(const ReadAt& read, uint64_t fileSize) {
    std::vector<unsigned char> out;
    uint64_t offset = 0;
    for (int i = 0; i < kMaxBoxes; ++i) {
        const auto box = BoxAt(read, offset, fileSize);
        if (!box || box->size > fileSize - offset)
            break;
        if (IsType(*box, "ftyp") && out.empty() && box->size <= 256) {
            out.resize(box->size);
            if (!ReadExactly(read, offset, out))
                out.clear();
        } else if (IsType(*box, "moov")) {
            const std::size_t start = out.size();
            const uint64_t length = std::min<uint64_t>(box->size, kMovieBytes);
            out.resize(start + length);
            if (!ReadExactly(read, offset, {out.data() + start, length}))
                return {};
            // A 32-bit size that says what was kept; a 64-bit size becomes one.
            const unsigned char* type = out.data() + start + 4;
            const std::size_t header = Big32(out.data() + start) == 1 ? 16 : 8;
            std::vector<unsigned char> moov = {0, 0, 0, 0, type[0], type[1], type[2], type[3]};
            moov.insert(moov.end(), out.begin() + static_cast<long>(start + header), out.end());
            const auto kept = static_cast<uint32_t>(moov.size());
            moov[0] = static_cast<unsigned char>(kept >> 24);
            moov[1] = static_cast<unsigned char>(kept >> 16);
            moov[2] = static_cast<unsigned char>(kept >> 8);
            moov[3] = static_cast<unsigned char>(kept);
            out.resize(start);
            out.insert(out.end(), moov.begin(), moov.end());
            return out;
        }
        offset += box->size;
    }
    return {};
}

// An open file read at offsets; it does not own the descriptor.
class FileReader {
  public:
    explicit FileReader(int fd) : fd_(fd) {}

    // The size of a regular file; nullopt for anything else.
    std::optional<uint64_t> RegularSize() const {
        struct stat status {};
        if (fd_ < 0 || fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode))
            return std::nullopt;
        return static_cast<uint64_t>(status.st_size);
    }

    long Read(uint64_t offset, std::span<unsigned char> into) const {
        std::size_t done = 0;
        while (done < into.size()) {
            const ssize_t n = pread(fd_, into.data() + done, into.size() - done,
                                    static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return -1;
            if (n == 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        return static_cast<long>(done);
    }

  private:
    int fd_;
};

// A Fuji raw (RAF) gives the offset and length of its JPEG preview, whose EXIF comes first.
// A preview longer than the bytes read makes the reader give up on the whole file, so the
// copy read says it ends where they do.
void FitRafPreview(std::vector<unsigned char>& head) {
    constexpr std::string_view kMagic = "FUJIFILMCCD-RAW ";
    constexpr std::size_t kPreviewOffset = 84;
    constexpr std::size_t kPreviewLength = 88;
    if (head.size() < kPreviewLength + 4 || std::memcmp(head.data(), kMagic.data(), kMagic.size()))
        return;
    const uint64_t offset = Big32(head.data() + kPreviewOffset);
    const uint64_t length = Big32(head.data() + kPreviewLength);
    if (offset >= head.size() || length <= head.size() - offset)
        return;
    const auto kept = static_cast<uint32_t>(head.size() - offset);
    for (int i = 0; i < 4; ++i)
        head[kPreviewLength + i] = static_cast<unsigned char>(kept >> (24 - 8 * i));
}

}  // namespace

std::vector<unsigned char> MetadataBytes(const ReadAt& read, uint64_t fileSize,
                                         std::size_t headBytes) {
    std::vector<unsigned char> head(std::min<uint64_t>(fileSize, headBytes));
    const long got = read(0, head);
    if (got <= 0)
        return {};
    head.resize(static_cast<std::size_t>(got));
    if (IsIsoMedia(head) && !FindIsoBox(head, "moov")) {
        auto movie = MovieAfterMediaData(read, fileSize);
        if (!movie.empty())
            return movie;
    }
    FitRafPreview(head);
    return head;
}

CaptureInfo ReadCaptureInfo(const std::string& path, int64_t modified) {
    // Non-blocking: a FIFO or device where a file was listed must not stall the import.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    CaptureInfo info = ReadCaptureInfo(fd, modified);
    if (fd >= 0)
        close(fd);
    return info;
}

CaptureInfo ReadCaptureInfo(int fd, int64_t modified) {
    CaptureInfo info;
    const FileReader file(fd);
    if (const auto size = file.RegularSize()) {
        const ReadAt read = [&file](uint64_t offset, std::span<unsigned char> into) {
            return file.Read(offset, into);
        };
        info = ParseCaptureInfo(MetadataBytes(read, *size, kFirstBytes));
        // Most files tell in their first bytes; a raw may keep its EXIF further on.
        if (!info.time && *size > kFirstBytes)
            info = ParseCaptureInfo(MetadataBytes(read, *size, kHeadBytes));
    }
    if (!info.time)
        info.time = LocalCaptureTime(modified, DateSource::Mtime);
    return info;
}
