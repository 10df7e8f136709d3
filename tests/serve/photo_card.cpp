/*
 * Makes JPEG photos with EXIF data and lays them out as a card folder, with a fixture system root
 * beside it. MakePhoto encodes a main image and a small preview from one seed and joins them
 * through Exiv2. WritePhotoCard writes the photos, then the extra files, and last describes the
 * folder as a mounted partition. The seed is a hash of the photo's relative path, so the pixels
 * follow from the path and the size.
 */
#include "tests/serve/photo_card.h"

#include <turbojpeg.h>

#include <chrono>
#include <fstream>
#include <random>
#include <stdexcept>

#include "host/card/sysroot_writer.h"
#include "tests/support/media_samples.h"

// The metadata library's 0.27 interface hands out std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace fs = std::filesystem;

namespace {

// A gradient with some noise: compresses about as a photo does.
std::string Encode(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
            const unsigned noise = random() % 48;
            // The gradient stays below 208 and the noise below 48, so the sum is at most 207 + 47
            // = 254 and does not wrap in a byte.
            p[0] = static_cast<unsigned char>((x * 255 / width + seed * 40) % 208 + noise);
            p[1] = static_cast<unsigned char>((y * 255 / height) % 208 + noise);
            p[2] = static_cast<unsigned char>(((x + y) * 128 / (width + height) + seed * 70) % 208 +
                                              noise);
        }
    }
    tjhandle encoder = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // Pitch 0 means rows without padding, as `pixels` holds them. With `jpeg` null the library
    // allocates the output itself, which is why tjFree releases it.
    if (tjCompress2(encoder, pixels.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_420,
                    90, 0) != 0)
        throw std::runtime_error("cannot encode a JPEG");
    std::string result(reinterpret_cast<const char*>(jpeg), size);
    tjFree(jpeg);
    tjDestroy(encoder);
    return result;
}

void SetModified(const fs::path& path, int64_t seconds) {
    fs::last_write_time(path, std::chrono::file_clock::from_sys(
                                  std::chrono::sys_seconds(std::chrono::seconds(seconds))));
}

}  // namespace

std::string MakePhoto(const PhotoRecipe& photo) {
    const unsigned seed = static_cast<unsigned>(std::hash<std::string>{}(photo.relative));
    // Integer arithmetic: a width of 640 gives a height of 480.
    const std::string main = Encode(photo.width, photo.width * 3 / 4, seed);
    const std::string preview = Encode(160, 120, seed);
    return EditedImage(main, [&](Exiv2::Image& image) {
        Exiv2::ExifData& exif = image.exifData();
        exif["Exif.Image.Make"] = "Fixture";
        exif["Exif.Image.Model"] = photo.model;
        exif["Exif.Photo.DateTimeOriginal"] = photo.captured;
        exif["Exif.Image.DateTime"] = photo.captured;
        Exiv2::ExifThumb(exif).setJpegThumbnail(
            reinterpret_cast<const Exiv2::byte*>(preview.data()),
            static_cast<long>(preview.size()));
    });
}

#pragma GCC diagnostic pop

PhotoCard WritePhotoCard(const fs::path& base, const std::vector<PhotoRecipe>& photos,
                         const std::vector<std::pair<std::string, std::string>>& extra) {
    PhotoCard card{base / "CARD", base / "sysroot"};
    auto write = [&](const std::string& relative, const std::string& contents) {
        const fs::path path = card.card / relative;
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the contents are on file
        // before SetModified runs; a later flush would replace the time it sets.
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    };
    for (const auto& photo : photos) {
        const fs::path path = write(photo.relative, MakePhoto(photo));
        // With 0 the file keeps the time it was written, as the extra files do, which makes it
        // newer than photos dated in the past.
        if (photo.modified != 0)
            SetModified(path, photo.modified);
    }
    for (const auto& [relative, contents] : extra) write(relative, contents);
    WriteSystemRoot(card.systemRoot, {{.mountPoint = card.card.string(),
                                       .disk = "sdy",
                                       .partition = "sdy1",
                                       .label = "PHOTOCARD"}});
    return card;
}
