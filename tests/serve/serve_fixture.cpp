// Writes the photo card the browser test drives the page on, and says where it put it:
//   serve_fixture BASE  ->  {"card": ..., "systemRoot": ..., "photos": [...]} on stdout
#include <nlohmann/json.hpp>

#include <iostream>

#include "tests/serve/photo_card.h"
#include "tests/support/media_samples.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: serve_fixture BASE\n";
        return 2;
    }
    const std::vector<PhotoSpec> photos = {
        {"DCIM/100TEST/IMG_0001.JPG", "2024:06:14 09:12:00", 800, 1718356320},
        // Copied since: its file time is weeks later than the day it was taken.
        {"DCIM/100TEST/IMG_0002.JPG", "2024:06:14 09:15:30", 800, 1719835200},
        {"DCIM/100TEST/IMG_0003.JPG", "2024:06:15 18:40:05", 800, 1718469605},
        {"DCIM/100TEST/IMG_0004.JPG", "2024:06:15 18:41:10", 800, 1718469670},
        {"DCIM/100TEST/IMG_0005.JPG", "2024:06:15 18:42:00", 800, 1718469720},
    };
    const PhotoCard card = WritePhotoCard(
        argv[1], photos,
        {{"DCIM/100TEST/MVI_0006.MP4", Movie({.mediaBytes = 200'000, .duration = 83'000})},
         {"DCIM/100TEST/IMG_0007.JPG", "\xff\xd8\xff\xe1 not really a photo"}});
    nlohmann::json names = nlohmann::json::array();
    for (const auto& photo : photos) names.push_back(photo.relative);
    std::cout << nlohmann::json{{"card", card.card.string()},
                                {"systemRoot", card.systemRoot.string()},
                                {"photos", names}}
              << "\n";
    return 0;
}
