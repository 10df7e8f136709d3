// Capture times read from small real-format files, and the bounds of the read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <optional>

#include "host/metadata/capture_time.h"
#include "tests/support/media_samples.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr uint64_t kChristmasEve = 1766484672;  // 2025-12-23T10:11:12Z

// Five hours west of UTC, with no daylight saving: local times the rows can name.
class CaptureTimeTest : public ::testing::Test {
  protected:
    void SetUp() override { tzset(); }
    void TearDown() override { tzset(); }
    ScopedEnv zone_{"TZ", "EST5"};
};

std::span<const unsigned char> Bytes(const std::string& text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

std::string Photo(const char* original, const char* offset = nullptr, const char* sub = nullptr) {
    ExifTags tags = {{"Exif.Image.Model", "Canon EOS R5"}};
    if (original)
        tags.emplace_back("Exif.Photo.DateTimeOriginal", original);
    if (offset)
        tags.emplace_back("Exif.Photo.OffsetTimeOriginal", offset);
    if (sub)
        tags.emplace_back("Exif.Photo.SubSecTimeOriginal", sub);
    return JpegWithExif(tags);
}

TEST_F(CaptureTimeTest, ReadsEachSourceAndGivesNoDateForBrokenFiles) {
    const std::string photo = Photo("2026:12:23 10:11:12", "+02:00", "34");
    const std::string movie = Movie({.createdSince1970 = kChristmasEve});
    struct Case {
        const char* name;
        std::string bytes;
        const char* iso;  // nullptr: no date
        DateSource source;
        const char* camera;
    };
    const Case cases[] = {
        {"original time, offset, fraction", photo, "2026-12-23T10:11:12.340+02:00",
         DateSource::Exif, "Canon EOS R5"},
        {"original time alone", Photo("2026:02:28 23:59:59"), "2026-02-28T23:59:59",
         DateSource::Exif, "Canon EOS R5"},
        {"unset clock: the image time instead",
         JpegWithExif({{"Exif.Photo.DateTimeOriginal", "0000:00:00 00:00:00"},
                       {"Exif.Image.DateTime", "2024:06:15 10:02:11"}}),
         "2024-06-15T10:02:11", DateSource::Exif, ""},
        {"impossible date", Photo("2026:02:30 10:00:00"), nullptr, DateSource::Exif, ""},
        {"no metadata", BareJpeg(), nullptr, DateSource::Exif, ""},
        {"MP4 in local time", movie, "2025-12-23T05:11:12-05:00", DateSource::Video, ""},
        {"MOV, movie after the data",
         Movie({.brand = "qt  ", .createdSince1970 = kChristmasEve, .movieAfterData = true}),
         "2025-12-23T05:11:12-05:00", DateSource::Video, ""},
        {"movie time not set", Movie({}), nullptr, DateSource::Video, ""},
        {"CR3",
         Cr3({{"Exif.Image.Model", "Canon EOS R6"}},
             {{"Exif.Photo.DateTimeOriginal", "2026:12:23 10:11:12"},
              {"Exif.Photo.OffsetTimeOriginal", "+09:00"}}),
         "2026-12-23T10:11:12+09:00", DateSource::Exif, "Canon EOS R6"},
        {"TIFF-based raw",
         TiffRaw({{"Exif.Image.Model", "NIKON Z 8"},
                  {"Exif.Photo.DateTimeOriginal", "2026:12:23 10:11:12"}}),
         "2026-12-23T10:11:12", DateSource::Exif, "NIKON Z 8"},
        {"HEIC",
         Heic({{"Exif.Image.Model", "iPhone 15"},
               {"Exif.Photo.DateTimeOriginal", "2026:12:23 10:11:12"},
               {"Exif.Photo.OffsetTimeOriginal", "+01:00"}}),
         "2026-12-23T10:11:12+01:00", DateSource::Exif, "iPhone 15"},
        {"RAF",
         Raf({{"Exif.Image.Model", "X-T5"},
              {"Exif.Photo.DateTimeOriginal", "2026:12:23 10:11:12"}}),
         "2026-12-23T10:11:12", DateSource::Exif, "X-T5"},
        {"truncated JPEG", photo.substr(0, photo.size() / 2), nullptr, DateSource::Exif, ""},
        {"truncated MP4", movie.substr(0, 40), nullptr, DateSource::Video, ""},
        {"JPEG marker then garbage", std::string("\xff\xd8\xff\xe1\xff\xff", 6) + "Exif", nullptr,
         DateSource::Exif, ""},
        {"file type box claiming 32 MB",
         std::string("\x02\0\0\x18"
                     "ftypsiom\0\0no",
                     16),
         nullptr, DateSource::Exif, ""},
        {"not media", "hello", nullptr, DateSource::Exif, ""},
        {"empty", "", nullptr, DateSource::Exif, ""},
    };
    for (const auto& row : cases) {
        const CaptureInfo info = ParseCaptureInfo(Bytes(row.bytes));
        if (!row.iso) {
            EXPECT_FALSE(info.time) << row.name << ": " << IsoText(*info.time);
            continue;
        }
        ASSERT_TRUE(info.time) << row.name;
        EXPECT_EQ(IsoText(*info.time), row.iso) << row.name;
        EXPECT_EQ(info.time->source, row.source) << row.name;
        EXPECT_EQ(info.camera, row.camera) << row.name;
    }
}

TEST_F(CaptureTimeTest, ReadsHowLongAVideoPlays) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<double> seconds;
    };
    const Case cases[] = {
        {"MP4", Movie({.createdSince1970 = kChristmasEve, .duration = 12'500}), 12.5},
        {"64-bit header, movie after the data",
         Movie({.version1 = true, .movieAfterData = true, .duration = 3'600'000}), 3600.0},
        {"duration unknown", Movie({.duration = 0xffffffff}), std::nullopt},
        {"header cut before the duration", Movie({}).substr(0, 58), std::nullopt},
        {"a photo", Photo("2026:12:23 10:11:12"), std::nullopt},
    };
    for (const auto& row : cases)
        EXPECT_EQ(ParseCaptureInfo(Bytes(row.bytes)).duration, row.seconds) << row.name;
}

TEST_F(CaptureTimeTest, FallsBackToTheModificationTimeOfTheFile) {
    TempDir dir;
    const auto bare = dir.WriteFile("IMG_0001.JPG", BareJpeg());
    const auto photo = dir.WriteFile("IMG_0002.JPG", Photo("2026:12:23 10:11:12"));
    ASSERT_EQ(mkfifo((dir.path() / "PIPE.JPG").c_str(), 0600), 0);

    const CaptureInfo fallback = ReadCaptureInfo(bare.string(), kChristmasEve);
    ASSERT_TRUE(fallback.time);
    EXPECT_EQ(fallback.time->source, DateSource::Mtime);
    EXPECT_EQ(IsoText(*fallback.time), "2025-12-23T05:11:12-05:00");
    EXPECT_EQ(ReadCaptureInfo(photo.string(), kChristmasEve).time->source, DateSource::Exif);
    // A Fuji raw's preview runs far past what is read; its EXIF at the start still counts.
    const auto raf = dir.WriteFile(
        "DSCF0001.RAF",
        Raf({{"Exif.Photo.DateTimeOriginal", "2026:12:23 10:11:12"}}, 4 * kHeadBytes));
    EXPECT_EQ(ReadCaptureInfo(raf.string(), kChristmasEve).time->source, DateSource::Exif);
    // A FIFO is never read: it would block the import.
    EXPECT_EQ(ReadCaptureInfo((dir.path() / "PIPE.JPG").string(), 0).time->source,
              DateSource::Mtime);
    EXPECT_EQ(ReadCaptureInfo((dir.path() / "MISSING.JPG").string(), 0).time->source,
              DateSource::Mtime);
}

TEST_F(CaptureTimeTest, ReadsOnlyTheHeadAndTheMovieBoxOfALargeVideo) {
    std::string file =
        Movie({.createdSince1970 = kChristmasEve, .movieAfterData = true, .mediaBytes = 8 << 20});
    uint64_t bytesRead = 0;
    const ReadAt read = [&](uint64_t offset, std::span<unsigned char> into) -> long {
        if (offset >= file.size())
            return 0;
        const std::size_t n = std::min<std::size_t>(into.size(), file.size() - offset);
        std::memcpy(into.data(), file.data() + offset, n);
        bytesRead += n;
        return static_cast<long>(n);
    };
    const CaptureInfo info = ParseCaptureInfo(MetadataBytes(read, file.size()));
    EXPECT_LE(bytesRead, kHeadBytes + kMovieBytes + 64);
    ASSERT_TRUE(info.time);
    EXPECT_EQ(info.time->source, DateSource::Video);

    // Media data that claims more than the file holds ends the walk: no date, nothing more read.
    const std::size_t mediaData = file.find("mdat") - 4;
    file.replace(mediaData, 4, std::string("\x7f\xff\xff\xff", 4));
    bytesRead = 0;
    EXPECT_FALSE(ParseCaptureInfo(MetadataBytes(read, file.size())).time);
    EXPECT_LE(bytesRead, kHeadBytes + 64);
}

}  // namespace
