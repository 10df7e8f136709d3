// A link on the card is listed as a file and stands for itself: it is never copied, moved or
// followed, and its Delete removes the link alone, never what it points to.
#include <unistd.h>

#include <map>
#include <string>

#include "tests/media_transfer/transfer_fixture.h"
#include "text/transcode.h"

namespace {

struct LinkCase {
    const char* label;
    const char* target;  // relative to the test folder, or as written for a dangling link
};

const LinkCase kLinkCases[] = {
    {"to_a_file_outside", "outside/IMG.JPG"},
    {"to_a_folder_outside", "outside"},
    {"to_a_file_on_the_card", "card/DCIM/IMG.JPG"},
    {"dangling", "nowhere/IMG.JPG"},
};

class ListedLinkTest : public TransferTest, public ::testing::WithParamInterface<LinkCase> {
  protected:
    void SetUp() override {
        TransferTest::SetUp();
        dir_.WriteFile("card/DCIM/IMG.JPG", "the card's photo");
        dir_.WriteFile("outside/IMG.JPG", "not on the card");
        dir_.MakeDir("pictures");
        ASSERT_EQ(symlink(Path(GetParam().target).c_str(), Path("card/LINK.JPG").c_str()), 0);
        for (ItemPtr& item : ListFilesBelow(Path("card")))
            if (ReadName(*item) == "LINK.JPG")
                link_ = std::move(item);
        ASSERT_NE(link_, nullptr);
        outside_ = Snapshot(Path("outside"));
        card_ = Snapshot(Path("card"));
    }

    static std::string ReadName(CUSBMediaItem& item) {
        unsigned short name[64];
        return item.GetName(name, std::size(name)) == FX_OK ? ToUtf8(UString(name)) : "";
    }

    ItemPtr link_;
    std::map<std::string, std::string> outside_;
    std::map<std::string, std::string> card_;
};

INSTANTIATE_TEST_SUITE_P(Links, ListedLinkTest, ::testing::ValuesIn(kLinkCases),
                         [](const ::testing::TestParamInfo<LinkCase>& info) {
                             return std::string(info.param.label);
                         });

// A copy that cannot be made: the callback hears of it, nothing reaches the destination and
// a move keeps the link.
TEST_P(ListedLinkTest, AcquireRefusesTheLinkAndReadsNothingThrough) {
    for (const bool deleteAfter : {false, true}) {
        SCOPED_TRACE(deleteAfter ? "move" : "copy");
        ProgressRecord::Reset();
        EXPECT_EQ(AcquireTo(*link_, Path("pictures/LINK.JPG"), deleteAfter), FX_E_FAIL);
        EXPECT_EQ(ProgressRecord::calls, 1);
        EXPECT_TRUE(EntryNames(Path("pictures")).empty());
        EXPECT_EQ(Snapshot(Path("card")), card_);
    }
    EXPECT_EQ(Snapshot(Path("outside")), outside_);
    EXPECT_TRUE(log_.lines.empty());
}

TEST_P(ListedLinkTest, DeleteRemovesTheLinkAlone) {
    EXPECT_EQ(link_->Delete(), FX_OK);
    card_.erase("LINK.JPG");
    EXPECT_EQ(Snapshot(Path("card")), card_);
    EXPECT_EQ(Snapshot(Path("outside")), outside_);
    EXPECT_TRUE(log_.lines.empty());
}

}  // namespace
