// Which files travel with which: sidecars and raw+JPEG pairs of one stem in one card folder.
#include <gtest/gtest.h>

#include "host/card/companions.h"

namespace {

using Listed = std::pair<std::string, MediaType>;

// Checks how the files of a card are grouped around a main file, on plain lists of paths and types
// with no card on disk. Items builds the MediaItem list, taking each name from what follows the
// last slash, and FindCompanionMains answers with one entry per item: the index of its main, or
// kNoMain. The other tests cover the name a companion takes beside its main's copy, and the
// formats that companions add to a user's list.
std::vector<MediaItem> Items(const std::vector<Listed>& listed) {
    std::vector<MediaItem> items;
    for (const auto& [path, type] : listed) {
        MediaItem& item = items.emplace_back();
        item.path = path;
        item.name = path.substr(path.rfind('/') + 1);
        item.type = static_cast<unsigned int>(type);
    }
    return items;
}

TEST(Companions, FollowTheRawOrVideoOfTheirStemInTheirFolder) {
    const auto raw = MediaType::Raw;
    const auto image = MediaType::Image;
    const auto video = MediaType::Video;
    const auto other = MediaType::Other;
    struct Case {
        const char* what;
        std::vector<Listed> items;
        std::vector<std::size_t> mains;
    };
    // Indices count in listing order: with the JPEG listed first, {1, kNoMain} sends item 0 to the
    // raw at index 1. In the two-folder case the sidecar at index 2 goes to the JPEG at 1, not to
    // the raw at 0, because the folder must match as well as the stem.
    const Case cases[] = {
        {"raw, JPEG and sidecar",
         {{"/c/D/IMG_1.CR3", raw}, {"/c/D/IMG_1.JPG", image}, {"/c/D/IMG_1.XMP", other}},
         {kNoMain, 0, 0}},
        {"JPEG listed before its raw",
         {{"/c/D/IMG_1.JPG", image}, {"/c/D/IMG_1.CR3", raw}},
         {1, kNoMain}},
        {"a JPEG alone stands alone", {{"/c/D/IMG_1.JPG", image}}, {kNoMain}},
        {"a JPEG's sidecar follows the JPEG",
         {{"/c/D/IMG_1.JPG", image}, {"/c/D/img_1.xmp", other}},
         {kNoMain, 0}},
        {"video with thumbnail, proxy and sound",
         {{"/c/M/C0001.MP4", video},
          {"/c/M/C0001.THM", other},
          {"/c/M/C0001.LRV", other},
          {"/c/M/C0001.WAV", other}},
         {kNoMain, 0, 0, 0}},
        {"sidecar named after the whole file",
         {{"/c/D/IMG_1.CR3", raw}, {"/c/D/IMG_1.CR3.xmp", other}},
         {kNoMain, 0}},
        {"same stem in another folder",
         {{"/c/D1/IMG_1.CR3", raw}, {"/c/D2/IMG_1.JPG", image}, {"/c/D2/IMG_1.XMP", other}},
         {kNoMain, kNoMain, 1}},
        {"a sidecar with no main", {{"/c/D/IMG_9.XMP", other}}, {kNoMain}},
        {"a video does not take a JPEG",
         {{"/c/D/MVI_1.MP4", video}, {"/c/D/MVI_1.JPG", image}},
         {kNoMain, kNoMain}},
    };
    for (const auto& row : cases)
        EXPECT_EQ(FindCompanionMains(Items(row.items)), row.mains) << row.what;
}

TEST(Companions, TakeTheStemOfTheMainFilesCopy) {
    EXPECT_EQ(CompanionName("IMG_1.XMP", "IMG_1.CR3", "2026-12-23_0007.CR3"),
              "2026-12-23_0007.XMP");
    // What follows the stem stays the companion's own: .jpg keeps its lower case beside a .CR3
    // main.
    EXPECT_EQ(CompanionName("IMG_1.jpg", "IMG_1.CR3", "IMG_1_2.CR3"), "IMG_1_2.jpg");
    EXPECT_EQ(CompanionName("IMG_1.CR3.xmp", "IMG_1.CR3", "A.CR3"), "A.CR3.xmp");
}

TEST(Companions, AreListedWhateverTheFormatsButImportedOnlyAsCompanions) {
    const std::vector<HostFormat> user = {{u"CR3", MediaType::Raw}};
    const auto declared = WithCompanionFormats(user);
    for (const char* name :
         {"A.CR3", "A.jpg", "A.JPEG", "A.xmp", "A.THM", "A.wav", "A.LRV", "A.crm"})
        EXPECT_TRUE(MatchesFormats(name, declared)) << name;
    EXPECT_FALSE(MatchesFormats("A.MP4", declared));
    EXPECT_TRUE(MatchesFormats("A.cr3", user));
    EXPECT_FALSE(MatchesFormats("A.XMP", user));
    // A list holding the * entry gains no companion formats, so its size stays 1.
    EXPECT_EQ(WithCompanionFormats({{u"*", MediaType::Other}}).size(), 1u);
}

}  // namespace
