/*
 * Turns the bytes of a photo or video into a capture time, a camera model and a duration, and
 * formats such times as text. ParseCaptureInfo drives the work: it sets up Exiv2, tries the
 * still's EXIF fields, falls back to the movie header's creation time when those gave no date,
 * then reads the duration. Exiv2 runs inside try blocks, so bytes it rejects lead to missing
 * fields instead of an exception from the library. The Exiv2 settings are process-wide and must be
 * in place before the first image is opened.
 */
#include "host/metadata/capture_time.h"

#include <fmt/format.h>

#include <cstdlib>
#include <ctime>
#include <exiv2/exiv2.hpp>
#include <exiv2/matroskavideo.hpp>
#include <exiv2/quicktimevideo.hpp>
#include <exiv2/riffvideo.hpp>
#include <mutex>

#include "host/metadata/iso_boxes.h"

namespace {

void PrepareLibrary() {
    // Level, XMP parser and BMFF switch are global to the process. call_once makes threads that
    // arrive together wait until all three are set, so none opens an image half configured.
    static std::once_flag once;
    std::call_once(once, [] {
        // Damaged files are common on cards; their warnings would flood the import's output.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
        // Without this switch, Exiv2 releases that leave BMFF off by default do not recognise CR3
        // and HEIC files.
        Exiv2::enableBMFF(true);
    });
}

bool ParseNumber(std::string_view text, std::size_t at, std::size_t digits, int& value) {
    // Too short a text leaves `value` untouched, but a non-digit found later leaves it partly
    // built, so callers must drop the value on false.
    if (at + digits > text.size())
        return false;
    value = 0;
    for (std::size_t i = at; i < at + digits; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The table is indexed from `month - 1`, so month must already be 1 to 12. February has 29
    // days in 2000 (divisible by 400) but 28 in 1900.
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// "YYYY:MM:DD HH:MM:SS"; cameras with an unset clock write zeros or blanks, which are no date.
std::optional<CaptureTime> ParseExifTime(std::string_view text) {
    CaptureTime time;
    // The length test comes first because the fixed positions after it are read unchecked. Text
    // beyond the 19th character is ignored.
    if (text.size() < 19 || text[4] != ':' || text[7] != ':' || text[10] != ' ' ||
        text[13] != ':' || text[16] != ':')
        return std::nullopt;
    if (!ParseNumber(text, 0, 4, time.year) || !ParseNumber(text, 5, 2, time.month) ||
        !ParseNumber(text, 8, 2, time.day) || !ParseNumber(text, 11, 2, time.hour) ||
        !ParseNumber(text, 14, 2, time.minute) || !ParseNumber(text, 17, 2, time.second))
        return std::nullopt;
    // The month range is tested before DaysInMonth uses it as an index. Second 60 is let through
    // for leap seconds, and the lower year bound turns away an all-zero date.
    if (time.year < 1900 || time.month < 1 || time.month > 12 || time.day < 1 ||
        time.day > DaysInMonth(time.year, time.month) || time.hour > 23 || time.minute > 59 ||
        time.second > 60)
        return std::nullopt;
    time.source = DateSource::Exif;
    return time;
}

// "+HH:MM" or "-HH:MM".
std::optional<int> ParseOffset(std::string_view text) {
    int hours = 0;
    int minutes = 0;
    if (text.size() < 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':' ||
        !ParseNumber(text, 1, 2, hours) || !ParseNumber(text, 4, 2, minutes) || hours > 14 ||
        minutes > 59)
        return std::nullopt;
    const int total = hours * 60 + minutes;
    // The sign is applied to the sum, so "-05:30" gives 5 * 60 + 30 = 330 and then -330.
    return text[0] == '-' ? -total : total;
}

// The first three digits of a fraction of a second, "5" meaning 500 ms.
int ParseMilliseconds(std::string_view text) {
    int value = 0;
    std::size_t digits = 0;
    for (; digits < 3 && digits < text.size(); ++digits) {
        if (text[digits] < '0' || text[digits] > '9')
            break;
        value = value * 10 + (text[digits] - '0');
    }
    // Short fractions are scaled up by place: "5" goes 5, 50, 500, and "05" ends as 50. "1234"
    // stops after three digits at 123.
    for (std::size_t i = digits; i < 3; ++i) value *= 10;
    return digits == 0 ? 0 : value;
}

std::string Text(const Exiv2::ExifData& exif, const char* key) {
    const auto found = exif.findKey(Exiv2::ExifKey(key));
    return found == exif.end() ? std::string() : found->toString();
}

std::optional<CaptureTime> StillTime(const Exiv2::ExifData& exif) {
    struct Keys {
        const char* time;
        const char* offset;
        const char* subSecond;
    };
    // Tried in this order, so the moment of exposure wins over the file's general date. Each time
    // is paired with its own offset and fraction keys, which keeps values of different moments
    // from being mixed.
    static constexpr Keys kOrder[] = {
        {"Exif.Photo.DateTimeOriginal", "Exif.Photo.OffsetTimeOriginal",
         "Exif.Photo.SubSecTimeOriginal"},
        {"Exif.Image.DateTime", "Exif.Photo.OffsetTime", "Exif.Photo.SubSecTime"},
    };
    for (const auto& keys : kOrder) {
        auto time = ParseExifTime(Text(exif, keys.time));
        if (!time)
            continue;
        // A missing or malformed offset leaves this nullopt and the time still counts.
        time->offsetMinutes = ParseOffset(Text(exif, keys.offset));
        time->millisecond = ParseMilliseconds(Text(exif, keys.subSecond));
        return time;
    }
    return std::nullopt;
}

// Fixed-width model fields may be padded at the end; stripping the padding lets the same model
// compare equal and keeps it out of folder names.
std::string CleanModel(std::string model) {
    while (!model.empty() && (model.back() == ' ' || model.back() == '\0')) model.pop_back();
    return model;
}

// What an opened image holds, even when reading stopped half way through a damaged file.
CaptureInfo FromImage(Exiv2::Image& image) {
    try {
        image.readMetadata();
    } catch (const std::exception&) {
        // What was decoded before the fault still counts.
    }
    CaptureInfo info;
    info.time = StillTime(image.exifData());
    info.camera = CleanModel(Text(image.exifData(), "Exif.Image.Model"));
    return info;
}

CaptureInfo StillInfo(std::span<const unsigned char> bytes) {
    try {
        const auto* data = bytes.data();
        const auto size = static_cast<long>(bytes.size());
        // The type is checked from the bytes before open, so no video reader gets to run. The
        // empty result sends ParseCaptureInfo on to the movie header.
        if (IsVideoImageType(Exiv2::ImageFactory::getType(data, size)))
            return {};
        auto image = Exiv2::ImageFactory::open(data, size);
        return image.get() ? FromImage(*image) : CaptureInfo{};
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

// asfvideo.hpp does not compile on its own; this is its ImageType::asf.
constexpr int kAsfType = 24;

bool IsVideoImageType(int type) {
    return type == Exiv2::ImageType::qtime || type == Exiv2::ImageType::riff ||
           type == Exiv2::ImageType::mkv || type == kAsfType;
}

const char* DateSourceName(DateSource source) {
    switch (source) {
        case DateSource::Exif:
            return "exif";
        case DateSource::Video:
            return "video";
        case DateSource::Mtime:
            return "mtime";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "";
}

std::string IsoText(const CaptureTime& time) {
    std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", time.year, time.month,
                                   time.day, time.hour, time.minute, time.second);
    if (time.millisecond != 0)
        text += fmt::format(".{:03}", time.millisecond);
    if (time.offsetMinutes) {
        // Sign and size are split because / and % both keep a minus sign: -330 becomes '-' with
        // 330 / 60 = 5 and 330 % 60 = 30, giving "-05:30".
        const int minutes = std::abs(*time.offsetMinutes);
        text += fmt::format("{}{:02}:{:02}", *time.offsetMinutes < 0 ? '-' : '+', minutes / 60,
                            minutes % 60);
    }
    return text;
}

// When the conversion fails, the result keeps the 1970-01-01 00:00:00 defaults with `source` set
// and no offset.
CaptureTime LocalCaptureTime(int64_t secondsSince1970, DateSource source) {
    CaptureTime time;
    time.source = source;
    const auto seconds = static_cast<std::time_t>(secondsSince1970);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr)
        return time;
    time.year = local.tm_year + 1900;
    time.month = local.tm_mon + 1;
    time.day = local.tm_mday;
    time.hour = local.tm_hour;
    time.minute = local.tm_min;
    time.second = local.tm_sec;
    // tm_gmtoff is in seconds east of UTC and holds for this very moment, so daylight saving is
    // included.
    time.offsetMinutes = static_cast<int>(local.tm_gmtoff / 60);
    return time;
}

CaptureInfo ParseCaptureInfo(std::span<const unsigned char> bytes) {
    if (bytes.empty())
        return {};
    PrepareLibrary();
    CaptureInfo info = StillInfo(bytes);
    if (!info.time) {
        if (const auto created = MovieCreationTime(bytes))
            info.time = LocalCaptureTime(*created, DateSource::Video);
    }
    // Read whether or not a date was found, since a movie with an unset creation time can still
    // state its length.
    info.duration = MovieDuration(bytes);
    return info;
}
