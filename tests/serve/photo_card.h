// Real small camera files for the page's tests and benchmark: JPEGs with EXIF (capture time,
// camera) and an embedded preview, written through the metadata library, and a card of them
// presented as a removable volume through a fixture system root.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct PhotoRecipe {
    std::string relative;  // below the card root
    std::string captured;  // EXIF form, "2024:06:15 10:02:11"
    int width = 640;       // of the photo; the preview is 160 wide
    int64_t modified = 0;  // seconds since 1970
    std::string model = "Camera One";
};

// A JPEG whose main image is `width` wide (4:3) and noisy, so its size is like a photo's, with
// a 160x120 preview in its EXIF block.
std::string MakePhoto(const PhotoRecipe& photo);

struct PhotoCard {
    std::filesystem::path card;        // the mount point
    std::filesystem::path systemRoot;  // for USBSOURCE_SYSROOT
};

// Writes the photos (and `extra` files as given) below `base`/CARD and the system root below
// `base`/sysroot.
PhotoCard WritePhotoCard(const std::filesystem::path& base, const std::vector<PhotoRecipe>& photos,
                         const std::vector<std::pair<std::string, std::string>>& extra = {});
