#include "host/metadata/thumbnail.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "host/metadata/capture_time.h"

// The metadata library's 0.27 interface hands out std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace {

// Previews beyond this are not camera previews but something odd: not worth reading.
constexpr uint32_t kMaxPreviewBytes = 8u << 20;
constexpr long kMaxPreviewPixels = 50L * 1000 * 1000;
// A JPEG's start marker and a whole APP1 segment: where its EXIF preview lies.
constexpr std::size_t kJpegHeadBytes = 2 + 2 + 65535;

struct TjHandle {
    tjhandle handle;
    explicit TjHandle(tjhandle h) : handle(h) {}
    ~TjHandle() {
        if (handle != nullptr)
            tjDestroy(handle);
    }
};

// The smallest preview that still covers the box, else the largest there is.
const Exiv2::PreviewProperties* ChoosePreview(const Exiv2::PreviewPropertiesList& list) {
    const Exiv2::PreviewProperties* best = nullptr;
    for (const auto& preview : list) {
        if (preview.mimeType_ != "image/jpeg" || preview.size_ == 0 ||
            preview.size_ > kMaxPreviewBytes)
            continue;
        const uint32_t side = std::max(preview.width_, preview.height_);
        if (best == nullptr) {
            best = &preview;
            continue;
        }
        const uint32_t bestSide = std::max(best->width_, best->height_);
        const bool covers = side >= kThumbnailBox;
        const bool bestCovers = bestSide >= kThumbnailBox;
        if ((covers && (!bestCovers || side < bestSide)) ||
            (!covers && !bestCovers && side > bestSide))
            best = &preview;
    }
    return best;
}

std::optional<std::string> FitToBox(const unsigned char* data, unsigned long size) {
    TjHandle decoder(tjInitDecompress());
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (decoder.handle == nullptr ||
        tjDecompressHeader3(decoder.handle, data, size, &width, &height, &subsampling,
                            &colorspace) != 0 ||
        width <= 0 || height <= 0 || static_cast<long>(width) * height > kMaxPreviewPixels)
        return std::nullopt;
    // A preview already about the box's size is served as the camera made it.
    if (std::max(width, height) <= 2 * kThumbnailBox)
        return std::string(reinterpret_cast<const char*>(data), size);
    // The strongest reduction that still leaves the long side at least the box.
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    tjscalingfactor chosen{1, 1};
    const int longSide = std::max(width, height);
    for (int i = 0; i < count; ++i) {
        const tjscalingfactor f = factors[i];
        if (TJSCALED(longSide, f) >= kThumbnailBox && f.num * chosen.denom < chosen.num * f.denom)
            chosen = f;
    }
    const int outWidth = TJSCALED(width, chosen);
    const int outHeight = TJSCALED(height, chosen);
    std::string pixels(static_cast<std::size_t>(outWidth) * outHeight * 3, '\0');
    if (tjDecompress2(decoder.handle, data, size, reinterpret_cast<unsigned char*>(pixels.data()),
                      outWidth, 0, outHeight, TJPF_RGB, TJFLAG_FASTDCT) != 0)
        return std::nullopt;
    TjHandle encoder(tjInitCompress());
    unsigned char* jpeg = nullptr;
    unsigned long jpegSize = 0;
    if (encoder.handle == nullptr ||
        tjCompress2(encoder.handle, reinterpret_cast<unsigned char*>(pixels.data()), outWidth, 0,
                    outHeight, TJPF_RGB, &jpeg, &jpegSize, TJSAMP_420, 80, TJFLAG_FASTDCT) != 0) {
        tjFree(jpeg);
        return std::nullopt;
    }
    std::string result(reinterpret_cast<const char*>(jpeg), jpegSize);
    tjFree(jpeg);
    return result;
}

// Where a file keeps its previews is the camera's doing: its make and model, and which blocks
// of metadata it writes. Searching them costs more than all else a thumbnail takes (the
// preview manager looks up each of the few dozen places a preview may be), so the preview
// chosen for the first file of a layout is read directly from the others of a card; only when
// that one is missing or unusable is the file searched. A file of a known layout holding a
// better preview elsewhere gets the layout's: perhaps a smaller tile, never another picture,
// since the preview is always read from the file itself.
class ChosenPreviews {
  public:
    using Layout = std::pair<uint64_t, uint64_t>;

    static Layout Of(const Exiv2::Image& image) {
        std::set<int> blocks;
        for (const auto& datum : image.exifData()) blocks.insert(datum.ifdId());
        std::string layout = image.mimeType();
        for (const char* key : {"Exif.Image.Make", "Exif.Image.Model"}) {
            const auto found = image.exifData().findKey(Exiv2::ExifKey(key));
            layout += '\n';
            if (found != image.exifData().end())
                layout += found->toString();
        }
        for (const int block : blocks) layout += ',' + std::to_string(block);
        layout += fmt::format("\n{} {}", image.xmpData().empty(), image.nativePreviews().size());
        // Hashed: a hostile file's make may be of any length.
        const XXH128_hash_t hash = XXH3_128bits(layout.data(), layout.size());
        return {hash.high64, hash.low64};
    }

    std::optional<Exiv2::PreviewProperties> Find(const Layout& layout) {
        std::lock_guard guard(lock_);
        const auto found = chosen_.find(layout);
        return found == chosen_.end() ? std::nullopt : std::optional(found->second);
    }
    void Remember(const Layout& layout, const Exiv2::PreviewProperties& preview) {
        std::lock_guard guard(lock_);
        // Bounded: a card of files from a thousand different writers just searches each.
        if (chosen_.size() < kMaxLayouts)
            chosen_.insert_or_assign(layout, preview);
    }

  private:
    static constexpr std::size_t kMaxLayouts = 256;
    std::mutex lock_;
    std::map<Layout, Exiv2::PreviewProperties> chosen_;
};

ChosenPreviews& KnownLayouts() {
    static ChosenPreviews layouts;
    return layouts;
}

std::optional<std::string> ThumbnailOf(const Exiv2::PreviewManager& previews,
                                       const Exiv2::PreviewProperties& chosen) {
    const Exiv2::PreviewImage preview = previews.getPreviewImage(chosen);
    if (preview.size() == 0 || preview.size() > kMaxPreviewBytes)
        return std::nullopt;
    return FitToBox(preview.pData(), preview.size());
}

// Throws what the library throws on a broken file.
std::optional<std::string> FromImage(Exiv2::Image::AutoPtr image) {
    // Whatever the file's name says, a video's reader is never let at it: opening only chose
    // the reader, reading the metadata would run it.
    if (image.get() == nullptr || IsVideoImageType(image->imageType()))
        return std::nullopt;
    image->readMetadata();
    const Exiv2::PreviewManager previews(*image);
    const auto layout = ChosenPreviews::Of(*image);
    if (const auto known = KnownLayouts().Find(layout)) {
        if (auto thumbnail = ThumbnailOf(previews, *known))
            return thumbnail;
    }
    const auto list = previews.getPreviewProperties();
    const Exiv2::PreviewProperties* chosen = ChoosePreview(list);
    if (chosen == nullptr)
        return std::nullopt;
    auto thumbnail = ThumbnailOf(previews, *chosen);
    if (thumbnail)
        KnownLayouts().Remember(layout, *chosen);
    return thumbnail;
}

// The first bytes of a regular file, as one read; nullopt for anything else (a FIFO where a
// photo was listed must not stall the page's request, nor a link lead off the card).
std::optional<std::vector<unsigned char>> FileHead(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::vector<unsigned char>> head;
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        head.emplace(std::min<uint64_t>(status.st_size, kJpegHeadBytes));
        const ssize_t got = pread(fd, head->data(), head->size(), 0);
        head->resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    close(fd);
    return head;
}

bool IsJpeg(const std::vector<unsigned char>& bytes) {
    return bytes.size() > 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff;
}

}  // namespace

void InitThumbnails() {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize();
    // HEIC and CR3 keep their previews in ISO-BMFF boxes, a reader the library leaves off.
    Exiv2::enableBMFF(true);
}

std::optional<std::string> RenderThumbnail(const std::string& path) {
    try {
        const auto head = FileHead(path);
        if (!head)
            return std::nullopt;
        // Most photos are JPEGs whose preview the first bytes hold: read from memory, the
        // whole file is neither opened by the library nor mapped. Raws keep theirs anywhere.
        if (IsJpeg(*head)) {
            Exiv2::BasicIo::AutoPtr memory(
                new Exiv2::MemIo(head->data(), static_cast<long>(head->size())));
            try {
                if (auto thumbnail =
                        FromImage(Exiv2::Image::AutoPtr(new Exiv2::JpegImage(memory, false))))
                    return thumbnail;
            } catch (...) {
                // Metadata running past the bytes read: the whole file tells.
            }
        }
        return FromImage(Exiv2::ImageFactory::open(path, false));
    } catch (...) {
        // Whatever a broken file makes the library throw, the answer is "no preview".
        return std::nullopt;
    }
}

std::optional<std::string> RenderThumbnail(std::span<const unsigned char> bytes) {
    try {
        const auto size = static_cast<long>(bytes.size());
        if (bytes.empty())
            return std::nullopt;
        return FromImage(Exiv2::ImageFactory::open(bytes.data(), size));
    } catch (...) {
        return std::nullopt;
    }
}

#pragma GCC diagnostic pop

const std::string& PlaceholderSvg() {
    static const std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"240\" height=\"180\" "
        "viewBox=\"0 0 240 180\"><rect width=\"240\" height=\"180\" fill=\"#d8d8d8\"/>"
        "<text x=\"120\" y=\"96\" font-family=\"sans-serif\" font-size=\"18\" fill=\"#555\" "
        "text-anchor=\"middle\">no preview</text></svg>";
    return svg;
}
