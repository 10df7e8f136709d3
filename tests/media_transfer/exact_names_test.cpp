// Names whose text does not give back their bytes: every listed item is copied from its own
// file and deletes only that file, never one that its text would name, on the card or off it.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/media_transfer/transfer_fixture.h"
#include "text/transcode.h"
#include "volumes/cusb_source.h"

namespace {

struct NameCase {
    const char* label;
    std::map<std::string, std::string> cardFiles;     // below the card, by bytes: contents
    std::map<std::string, std::string> outsideFiles;  // beside the card
};

const NameCase kNameCases[] = {
    {"invalid byte beside its valid twin", {{"IMG\xE9.JPG", "e9"}, {"IMG.JPG", "plain"}}, {}},
    // Shown as card/../victim/KEEP.JPG, which is outside the card.
    {"byte pair shown as dot dot",
     {{"\xFF../victim/KEEP.JPG", "inside"}},
     {{"victim/KEEP.JPG", "outside"}}},
    // Shown as card/. and card/DCIM/.: the folders themselves.
    {"byte pair shown as dot", {{"\xFF.", "dot"}, {"DCIM/\xFF.", "dot in DCIM"}}, {}},
    // An overlong "..": shown as an empty name, the folder itself.
    {"overlong form", {{"\xC0\xAE\xC0\xAE", "overlong"}, {"IMG\xC0\xAE.JPG", "overlong dot"}}, {}},
    {"encoded surrogate", {{"IMG\xED\xA0\x80.JPG", "surrogate"}, {"IMG.JPG", "plain"}}, {}},
    {"folder beside its valid twin", {{"DCIM\xE9/IMG.JPG", "e9"}, {"DCIM/IMG.JPG", "plain"}}, {}},
};

class ExactNamesTest : public TransferTest, public ::testing::WithParamInterface<NameCase> {
  protected:
    void SetUp() override {
        TransferTest::SetUp();
        dir_.MakeDir("card");
        dir_.MakeDir("pictures");
        for (const auto& [relative, contents] : GetParam().cardFiles)
            dir_.WriteFile("card/" + relative, contents);
        for (const auto& [relative, contents] : GetParam().outsideFiles)
            dir_.WriteFile(relative, contents);
    }

    // Contents of the card's files that are still there.
    std::multiset<std::string> CardContents() const {
        std::multiset<std::string> left;
        for (const auto& [relative, contents] : GetParam().cardFiles)
            if (Exists(Path("card/" + relative)))
                left.insert(ReadFile(Path("card/" + relative)));
        return left;
    }

    void ExpectOutsideUntouched() const {
        for (const auto& [relative, contents] : GetParam().outsideFiles)
            EXPECT_EQ(ReadFile(Path(relative)), contents) << relative;
    }

    // Each item copies a file of its own, and its Delete removes that file alone.
    void ExpectEachItemActsOnItsOwnFile(const std::vector<ItemPtr>& items) {
        ASSERT_EQ(items.size(), GetParam().cardFiles.size());
        std::vector<std::string> copied;
        for (size_t i = 0; i < items.size(); ++i) {
            const std::string destination = Path("pictures/" + std::to_string(i));
            ASSERT_EQ(AcquireTo(*items[i], destination, false), FX_OK) << i;
            copied.push_back(ReadFile(destination));
        }
        std::multiset<std::string> left = CardContents();
        EXPECT_EQ(std::multiset<std::string>(copied.begin(), copied.end()), left);
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i]->Delete(), FX_OK) << i;
            left.erase(left.find(copied[i]));
            EXPECT_EQ(CardContents(), left) << "after deleting item " << i;
            ExpectOutsideUntouched();
        }
        EXPECT_TRUE(log_.lines.empty());
    }
};

INSTANTIATE_TEST_SUITE_P(Names, ExactNamesTest, ::testing::ValuesIn(kNameCases),
                         [](const ::testing::TestParamInfo<NameCase>& info) {
                             std::string name;
                             for (const char* c = info.param.label; *c != 0; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST_P(ExactNamesTest, EachItemCopiesAndDeletesItsOwnFile) {
    ExpectEachItemActsOnItsOwnFile(ListFilesBelow(Path("card")));
}

// The same moved: each item's move takes its own file and leaves the others.
TEST_P(ExactNamesTest, EachItemMovesItsOwnFile) {
    const std::vector<ItemPtr> items = ListFilesBelow(Path("card"));
    ASSERT_EQ(items.size(), GetParam().cardFiles.size());
    std::multiset<std::string> left = CardContents();
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string destination = Path("pictures/" + std::to_string(i));
        ASSERT_EQ(AcquireTo(*items[i], destination, true), FX_OK) << i;
        const auto found = left.find(ReadFile(destination));
        ASSERT_NE(found, left.end()) << "item " << i << " copied a file not on the card";
        left.erase(found);
        EXPECT_EQ(CardContents(), left) << "after moving item " << i;
    }
    ExpectOutsideUntouched();
}

// A mount point whose text drops a byte: the source reaches the volume by its bytes, never
// the folder that its text names.
TEST_F(TransferTest, SourceReachesItsVolumeByTheMountPointBytes) {
    dir_.WriteFile("card\xE9/DCIM/IMG.JPG", "on the card");
    dir_.WriteFile("card/DCIM/IMG.JPG", "a folder beside it");
    dir_.MakeDir("pictures");
    DeclareAnyFormat();
    CUSBSource source(FromUtf8(Path("card")), Path("card\xE9"));
    IEnumMediaItem* listing = nullptr;
    ASSERT_EQ(source.EnumMediaItems(eMediaItemFile, &listing, false), FX_OK);
    const std::vector<ItemPtr> items = ListFiles(listing);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(AcquireTo(*items[0], Path("pictures/IMG.JPG"), true), FX_OK);
    EXPECT_EQ(ReadFile(Path("pictures/IMG.JPG")), "on the card");
    EXPECT_FALSE(Exists(Path("card\xE9/DCIM/IMG.JPG")));
    EXPECT_EQ(ReadFile(Path("card/DCIM/IMG.JPG")), "a folder beside it");
}

}  // namespace
