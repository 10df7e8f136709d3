// When a photo or video was taken, read from its own metadata: a still's EXIF original time
// (libexiv2: JPEG, TIFF-based raws, CR3, RAF, HEIC), a video's movie header creation time (MP4,
// MOV), or else the file's modification time. For import layouts and anything that sorts by date.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

enum class DateSource { Exif, Video, Mtime };

// Whether the metadata library's image type is one of its video readers, which are left
// alone: this release's MOV reader spends seconds on a 16-byte file that claims a large box.
// Movie headers are read by iso_boxes instead.
bool IsVideoImageType(int libraryType);

// "exif", "video", "mtime".
const char* DateSourceName(DateSource source);

struct CaptureTime {
    // The wall clock where the photo was taken (EXIF keeps the camera's clock), or local time
    // for a video's UTC creation time and for a modification time.
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    std::optional<int> offsetMinutes;  // east of UTC, when the source says
    DateSource source = DateSource::Mtime;

    bool operator==(const CaptureTime&) const = default;
};

// ISO 8601, e.g. 2026-12-23T10:11:12.345+02:00 (no offset when unknown; no fraction when 0).
std::string IsoText(const CaptureTime& time);

// Local time of a moment, as CaptureTime with `source`.
CaptureTime LocalCaptureTime(int64_t secondsSince1970, DateSource source);

struct CaptureInfo {
    std::optional<CaptureTime> time;  // nullopt: the metadata holds no date
    std::string camera;               // EXIF model, empty when unknown
    std::optional<double> duration;   // of a video, in seconds, when its movie header says
};

// Parses metadata held in memory. Never throws: broken data gives an empty CaptureInfo.
CaptureInfo ParseCaptureInfo(std::span<const unsigned char> bytes);

// Reads up to into.size() bytes of a file at `offset`; the count read, negative on error.
using ReadAt = std::function<long(uint64_t offset, std::span<unsigned char> into)>;

inline constexpr std::size_t kFirstBytes = 64 * 1024;  // a JPEG's EXIF fits; tried first
inline constexpr std::size_t kHeadBytes = 256 * 1024;
inline constexpr std::size_t kMovieBytes = 64 * 1024;

// The part of a file that holds its metadata: its first `headBytes` and, for an ISO-BMFF file
// (MP4, MOV, CR3, HEIC) whose movie box comes after the media data, the first kMovieBytes of
// that box behind the file type box; a Fuji raw's preview length is cut to the bytes read.
// Empty when nothing could be read.
std::vector<unsigned char> MetadataBytes(const ReadAt& read, uint64_t fileSize,
                                         std::size_t headBytes = kHeadBytes);

// The capture time of a file on the card, from its metadata when it holds one, else from
// `modified`; the camera model when known. Reads kFirstBytes, and up to kHeadBytes only when
// they held no date, within the bounds above.
CaptureInfo ReadCaptureInfo(const std::string& path, int64_t modified);
// The same for an open file (-1: none, so the time is `modified`).
CaptureInfo ReadCaptureInfo(int fd, int64_t modified);
