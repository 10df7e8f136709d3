// Delete's answers and log line, and deletion refused on a read-only card.
#include <memory>
#include <optional>
#include <string>

#include "tests/media_transfer/read_only_card.h"
#include "tests/media_transfer/transfer_fixture.h"

namespace {

TEST_F(TransferTest, DeleteRemovesTheFileAndLogsNothing) {
    dir_.WriteFile("card/IMG_0001.JPG", "photo");
    const auto item = MakeItem(Path("card"), "IMG_0001.JPG");
    EXPECT_EQ(item->Delete(), FX_OK);
    EXPECT_FALSE(Exists(Path("card/IMG_0001.JPG")));
    EXPECT_TRUE(log_.lines.empty());
}

// A file already gone is reported like a refusal; the object itself stays as it was.
TEST_F(TransferTest, DeleteOfAGoneFileAnswersAccessWithOneLogLine) {
    dir_.WriteFile("card/IMG_0001.JPG", "photo");
    dir_.MakeDir("pictures");
    const auto item = MakeItem(Path("card"), "IMG_0001.JPG");
    ASSERT_EQ(item->Delete(), FX_OK);

    EXPECT_EQ(item->Delete(), FX_E_ACCESS);
    ASSERT_EQ(log_.lines.size(), 1u);
    EXPECT_EQ(log_.lines[0], "Error removing file at path: " + Path("card/IMG_0001.JPG"));
    EXPECT_EQ(AcquireTo(*item, Path("pictures/IMG_0001.JPG"), false), FX_E_NOTFOUND);
    EXPECT_EQ(ProgressRecord::calls, 0);
}

// The path is data in the log line, never a format.
TEST_F(TransferTest, LogLineCarriesThePathAsItStands) {
    const auto item = MakeItem(Path("card"), "%s%n%@.JPG");
    EXPECT_EQ(item->Delete(), FX_E_ACCESS);
    ASSERT_EQ(log_.lines.size(), 1u);
    EXPECT_EQ(log_.lines[0], "Error removing file at path: " + Path("card/%s%n%@.JPG"));
}

// A write-protected card: a real read-only mount where the test may mount, else the fake.
class ReadOnlyCardTest : public TransferTest {
  protected:
    void SetUp() override {
        TransferTest::SetUp();
        card_ = std::make_unique<ReadOnlyCard>(Path("card"));
        dir_.WriteFile("card/IMG_0001.JPG", "photo");
        dir_.MakeDir("pictures");
        if (!card_->Seal()) {
            fake_.emplace(Path("card"));
            guard_.emplace(&*fake_);
        }
    }
    std::unique_ptr<ReadOnlyCard> card_;
    std::optional<ReadOnlyVolumeFileSystem> fake_;
    std::optional<ScopedService<FileSystem>> guard_;
};

TEST_F(ReadOnlyCardTest, DeleteIsRefusedWithOneLogLine) {
    const auto item = MakeItem(Path("card"), "IMG_0001.JPG");
    EXPECT_EQ(item->Delete(), FX_E_ACCESS);
    EXPECT_EQ(ReadFile(Path("card/IMG_0001.JPG")), "photo");
    ASSERT_EQ(log_.lines.size(), 1u);
    EXPECT_EQ(log_.lines[0], "Error removing file at path: " + Path("card/IMG_0001.JPG"));
}

TEST_F(ReadOnlyCardTest, AcquireWithDeleteAfterKeepsBothCopies) {
    const auto item = MakeItem(Path("card"), "IMG_0001.JPG");
    EXPECT_EQ(AcquireTo(*item, Path("pictures/IMG_0001.JPG"), true), FX_E_ACCESS);
    EXPECT_EQ(ReadFile(Path("pictures/IMG_0001.JPG")), "photo");
    EXPECT_EQ(ReadFile(Path("card/IMG_0001.JPG")), "photo");
    EXPECT_EQ(ProgressRecord::calls, 1);
    EXPECT_EQ(ProgressRecord::lastValue, 100);
    EXPECT_EQ(log_.lines.size(), 1u);
}

}  // namespace
