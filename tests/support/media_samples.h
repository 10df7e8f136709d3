// Small media files of real formats, built byte by byte or through libexiv2, for the tests,
// the fuzz seeds and the benchmarks: just enough of each format for its metadata to be read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using ExifTags = std::vector<std::pair<std::string, std::string>>;  // key, value

namespace Exiv2 {
class Image;
}

// `jpeg` (any image the metadata library reads) with its metadata as `edit` leaves it on the
// library's image, e.g. an EXIF thumbnail set or XMP added.
std::string EditedImage(const std::string& jpeg, const std::function<void(Exiv2::Image&)>& edit);

// A JPEG holding the given EXIF tags, e.g. {"Exif.Photo.DateTimeOriginal", "2026:12:23 10:11:12"}.
std::string JpegWithExif(const ExifTags& tags);
// A JPEG with no metadata at all.
std::string BareJpeg();

struct MovieSample {
    std::string brand = "isom";  // "qt  " for a MOV
    uint64_t createdSince1970 = 0;
    bool version1 = false;        // 64-bit times in the movie header
    bool movieAfterData = false;  // as most cameras write it: media data first
    std::size_t mediaBytes = 16;
    uint64_t duration = 5000;  // in the header's time scale of 1000 per second
};
// A minimal MP4 or MOV whose movie header holds the creation time.
std::string Movie(const MovieSample& sample);

// A CR3-like ISO-BMFF file: the camera's IFD0 and EXIF blocks in the Canon box.
std::string Cr3(const ExifTags& ifd0, const ExifTags& exif);

// A TIFF-based raw (NEF, ARW, CR2, DNG, ...) whose sensor data lies past its end.
std::string TiffRaw(const ExifTags& tags);

// A HEIC-like ISO-BMFF image: a meta box naming one EXIF item, which the media data holds.
std::string Heic(const ExifTags& tags);

// A Fuji raw: its header, then a JPEG preview holding `tags` and padded to `previewBytes`
// (real previews take megabytes, more than a metadata read takes in).
std::string Raf(const ExifTags& tags, std::size_t previewBytes = 0);
