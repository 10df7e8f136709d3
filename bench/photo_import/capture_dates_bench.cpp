// Writes a card's worth of photos, or reads the capture date of every file in a folder as an
// import does before it copies.
// Usage: capture_dates_bench write FOLDER COUNT JPEG_BYTES RAW_BYTES
//        capture_dates_bench read FOLDER
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "host/metadata/capture_time.h"
#include "tests/support/media_samples.h"

namespace {

// Bytes that do not compress or repeat, as a sensor's data would not.
std::string Noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& byte : bytes) byte = static_cast<char>(random());
    return bytes;
}

std::string BoxHeader(const char* type, std::size_t bodySize) {
    const uint64_t size = bodySize + 8;
    std::string header;
    for (int i = 3; i >= 0; --i) header += static_cast<char>((size >> (8 * i)) & 0xff);
    return header + type;
}

int Write(const std::string& folder, long count, std::size_t jpegBytes, std::size_t rawBytes) {
    const ExifTags taken = {{"Exif.Image.Model", "Canon EOS R6"},
                            {"Exif.Photo.DateTimeOriginal", "2026:12:23 10:11:12"}};
    const std::string jpeg = JpegWithExif(taken);
    const std::string raw = Cr3(taken, taken);
    const std::string jpegData = Noise(jpegBytes > jpeg.size() ? jpegBytes - jpeg.size() : 0, 1);
    const std::size_t rawPadding = rawBytes > raw.size() + 8 ? rawBytes - raw.size() - 8 : 0;
    const std::string rawData = BoxHeader("mdat", rawPadding) + Noise(rawPadding, 2);
    for (long i = 0; i < count; ++i) {
        char name[32];
        const bool isRaw = i % 2 == 1;
        std::snprintf(name, sizeof name, "/IMG_%05ld.%s", i / 2, isRaw ? "CR3" : "JPG");
        std::ofstream out(folder + name, std::ios::binary);
        // Image data after the end-of-image marker, as scan data would follow the EXIF.
        out << (isRaw ? raw + rawData : jpeg + jpegData);
        if (!out)
            return 1;
    }
    return 0;
}

int Read(const std::string& folder) {
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr)
        return 1;
    long dated = 0;
    long files = 0;
    while (const dirent* entry = readdir(listing)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat status {};
        if (stat(path.c_str(), &status) != 0)
            continue;
        ++files;
        dated += ReadCaptureInfo(path, status.st_mtime).time->source == DateSource::Exif;
    }
    closedir(listing);
    // Every file must have been read for its metadata, or the figure means nothing.
    if (dated != files) {
        std::fprintf(stderr, "%ld of %ld files dated from their metadata\n", dated, files);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "write" && argc == 6)
        return Write(argv[2], std::atol(argv[3]), std::strtoul(argv[4], nullptr, 10),
                     std::strtoul(argv[5], nullptr, 10));
    if (mode == "read" && argc == 3)
        return Read(argv[2]);
    std::fprintf(stderr, "usage: %s write FOLDER COUNT JPEG_BYTES RAW_BYTES | read FOLDER\n",
                 argv[0]);
    return 2;
}
