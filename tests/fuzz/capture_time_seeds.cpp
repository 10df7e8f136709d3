// Writes the capture-time harness's seeds into a folder: the small real-format files the
// host's suites build, so the fuzzer starts from every format the reader knows.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/support/media_samples.h"

// Builds every sample in memory and writes each to its own file, named after its format, in the
// folder given as the only argument. The folder is created when missing, and files of the same
// names are overwritten. Any other argument count prints the usage and returns 2.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    // Shared by the JPEG, RAF, HEIC and TIFF samples, so those differ in container but not in
    // tags.
    const ExifTags photo = {{"Exif.Image.Model", "Canon EOS R5"},
                            {"Exif.Photo.DateTimeOriginal", "2026:12:23 10:11:12"},
                            {"Exif.Photo.OffsetTimeOriginal", "+02:00"},
                            {"Exif.Photo.SubSecTimeOriginal", "34"}};
    const std::pair<const char*, std::string> seeds[] = {
        {"jpeg_exif", JpegWithExif(photo)},
        {"jpeg_image_time", JpegWithExif({{"Exif.Image.DateTime", "2024:06:15 10:02:11"}})},
        {"jpeg_bare", BareJpeg()},
        {"mp4", Movie({.createdSince1970 = 1766484672})},
        {"mov_after_data",
         Movie({.brand = "qt  ", .createdSince1970 = 1766484672, .movieAfterData = true})},
        {"mp4_64bit", Movie({.createdSince1970 = 1766484672, .version1 = true})},
        {"raf", Raf(photo)},
        {"heic", Heic(photo)},
        {"tiff_raw", TiffRaw(photo)},
        {"cr3", Cr3({{"Exif.Image.Model", "Canon EOS R6"}},
                    {{"Exif.Photo.DateTimeOriginal", "2026:12:23 10:11:12"}})},
    };
    for (const auto& [name, bytes] : seeds) {
        // Binary mode keeps the bytes unchanged; the temporary stream closes, and so flushes, at
        // the end of the statement.
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }
    return 0;
}
