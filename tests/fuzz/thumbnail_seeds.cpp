// Writes the thumbnail harness's seeds into a folder: JPEGs whose EXIF holds a small preview,
// kept within the fuzzer's input length, and a file without one.
#include <turbojpeg.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/support/media_samples.h"

// The metadata library's 0.27 interface hands out std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace {

std::string TinyJpeg(int side) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(side) * side, 0x80);
    tjhandle encoder = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(encoder, pixels.data(), side, 0, side, TJPF_GRAY, &jpeg, &size, TJSAMP_GRAY, 10, 0);
    std::string result(reinterpret_cast<const char*>(jpeg), size);
    tjFree(jpeg);
    tjDestroy(encoder);
    return result;
}

std::string WithPreview(const std::string& preview) {
    return EditedImage(BareJpeg(), [&](Exiv2::Image& image) {
        Exiv2::ExifThumb(image.exifData())
            .setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(preview.data()),
                              static_cast<long>(preview.size()));
    });
}

}  // namespace

#pragma GCC diagnostic pop

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    const std::pair<const char*, std::string> seeds[] = {
        {"jpeg_preview", WithPreview(TinyJpeg(8))},
        {"jpeg_bare", BareJpeg()},
        {"mp4", Movie({.createdSince1970 = 1766484672})},
    };
    for (const auto& [name, bytes] : seeds) std::ofstream(folder / name, std::ios::binary) << bytes;
    return 0;
}
