#include "tests/support/media_samples.h"

#include <algorithm>
#include <cstdio>
#include <exiv2/exiv2.hpp>

namespace {

constexpr uint64_t kMovieEpochOffset = 2082844800;  // 1904-01-01 to 1970-01-01

void Big(std::string& out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

std::string Box(const char* type, const std::string& body) {
    std::string out;
    Big(out, 8 + body.size(), 4);
    out.append(type, 4);
    return out + body;
}

std::string FileType(const std::string& brand) {
    std::string body = brand;
    Big(body, 0x200, 4);
    return Box("ftyp", body + brand + "isom");
}

std::string MovieHeader(const MovieSample& sample) {
    const uint64_t time = sample.createdSince1970 + kMovieEpochOffset;
    std::string body;
    Big(body, sample.version1 ? 1u << 24 : 0, 4);  // version and flags
    const int width = sample.version1 ? 8 : 4;
    Big(body, time, width);  // created
    Big(body, time, width);  // modified
    Big(body, 1000, 4);      // time scale
    Big(body, sample.duration, width);
    Big(body, 0x10000, 4);  // rate 1.0
    Big(body, 0x100, 2);    // volume 1.0
    body += std::string(10, '\0');
    for (uint64_t m : {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 0u, 0u, 0x40000000u}) Big(body, m, 4);
    body += std::string(24, '\0');  // pre-defined
    Big(body, 2, 4);                // next track
    return Box("mvhd", body);
}

std::string TiffBlock(const ExifTags& tags) {
    Exiv2::ExifData data;
    for (const auto& [key, value] : tags) data[key] = value;
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, data);
    return std::string(blob.begin(), blob.end());
}

}  // namespace

std::string BareJpeg() {
    // Start and end of image: all the metadata reader and writer look at.
    return std::string("\xff\xd8\xff\xd9", 4);
}

std::string EditedImage(const std::string& jpeg, const std::function<void(Exiv2::Image&)>& edit) {
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(jpeg.data()),
                                           static_cast<long>(jpeg.size()));
    image->readMetadata();
    edit(*image);
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    io.seek(0, Exiv2::BasicIo::beg);
    const Exiv2::DataBuf bytes = io.read(static_cast<long>(io.size()));
    return std::string(reinterpret_cast<const char*>(bytes.pData_),
                       static_cast<std::size_t>(bytes.size_));
}

std::string JpegWithExif(const ExifTags& tags) {
    return EditedImage(BareJpeg(), [&](Exiv2::Image& image) {
        for (const auto& [key, value] : tags) image.exifData()[key] = value;
    });
}

std::string Movie(const MovieSample& sample) {
    const std::string movie = Box("moov", MovieHeader(sample));
    const std::string data = Box("mdat", std::string(sample.mediaBytes, '\x5a'));
    const std::string type = FileType(sample.brand);
    return sample.movieAfterData ? type + data + movie : type + movie + data;
}

std::string Cr3(const ExifTags& ifd0, const ExifTags& exif) {
    static const std::string kCanonBox(
        "\x85\xc0\xb6\x87\x82\x0f\x11\xe0\x81\x11\xf4\xce\x46\x2b\x6a\x48", 16);
    // The EXIF block is a TIFF of its own whose first directory holds the photo's tags.
    ExifTags exifAsFirst;
    for (const auto& [key, value] : exif) {
        char first[32];
        std::snprintf(first, sizeof first, "Exif.Image.0x%04x", Exiv2::ExifKey(key).tag());
        exifAsFirst.emplace_back(first, value);
    }
    const std::string canon =
        kCanonBox + Box("CMT1", TiffBlock(ifd0)) + Box("CMT2", TiffBlock(exifAsFirst));
    std::string type = "crx ";
    Big(type, 1, 4);
    return Box("ftyp", type + "crx isom") + Box("moov", Box("uuid", canon)) +
           Box("mdat", std::string(16, '\x5a'));
}

std::string Raf(const ExifTags& tags, std::size_t previewBytes) {
    const std::string preview = JpegWithExif(tags);
    std::string header = "FUJIFILMCCD-RAW 0201FF129502";
    header.resize(84, '\0');  // the camera name and directory version, left blank
    constexpr std::size_t kPreviewAt = 148;
    const std::size_t length = std::max(previewBytes, preview.size());
    Big(header, kPreviewAt, 4);
    Big(header, length, 4);
    header.resize(kPreviewAt, '\0');  // no sensor data follows the preview here
    return header + preview + std::string(length - preview.size(), '\xaa');
}

std::string TiffRaw(const ExifTags& tags) {
    ExifTags all = tags;
    // The sensor data, far behind the metadata in a real file, is not in the bytes at hand.
    all.emplace_back("Exif.Image.StripOffsets", "50000000");
    all.emplace_back("Exif.Image.StripByteCounts", "30000000");
    return TiffBlock(all);
}

namespace {

std::string FullBox(const char* type, const std::string& body, uint32_t versionAndFlags = 0) {
    std::string head;
    Big(head, versionAndFlags, 4);
    return Box(type, head + body);
}

// The meta box of an image whose one item, EXIF, lies at `exifAt` for `exifBytes`.
std::string ImageMeta(uint64_t exifAt, uint64_t exifBytes) {
    std::string handler;
    Big(handler, 0, 4);
    handler += "pict" + std::string(13, '\0');
    std::string primary;
    Big(primary, 1, 2);
    std::string entry;
    Big(entry, 1, 2);  // item 1
    Big(entry, 0, 2);  // not protected
    entry += std::string("Exif") + '\0';
    std::string items;
    Big(items, 1, 2);
    items += FullBox("infe", entry, 2u << 24);
    std::string locations;
    Big(locations, 0x4400, 2);  // 4-byte offsets and lengths, no base offset
    Big(locations, 1, 2);       // one item
    Big(locations, 1, 2);       // item 1
    Big(locations, 0, 2);       // in this file
    Big(locations, 1, 2);       // one extent
    Big(locations, exifAt, 4);
    Big(locations, exifBytes, 4);
    return FullBox("meta", FullBox("hdlr", handler) + FullBox("pitm", primary) +
                               FullBox("iinf", items) + FullBox("iloc", locations));
}

}  // namespace

std::string Heic(const ExifTags& tags) {
    std::string exif;
    Big(exif, 6, 4);  // where the TIFF header starts, past "Exif\0\0"
    exif += std::string("Exif\0\0", 6) + TiffBlock(tags);
    std::string type = "heic";
    Big(type, 0, 4);
    const std::string fileType = Box("ftyp", type + "mif1heic");
    const std::size_t exifAt = fileType.size() + ImageMeta(0, 0).size() + 8;
    return fileType + ImageMeta(exifAt, exif.size()) + Box("mdat", exif);
}
