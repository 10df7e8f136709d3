// The card changes after the removal checked and read its file again, right before the name is
// unlinked: the name is examined once more, so what took it stays, the original is kept and
// the move or the delete fails.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <map>
#include <string>
#include <utility>

#include "platform/linux/test_seams.h"
#include "tests/media_transfer/transfer_fixture.h"

namespace {

constexpr char kPhoto[] = "the photo as copied";
constexpr char kOther[] = "another photo";

struct LastChange {
    const char* label;
    void (*apply)(int folder, const char* name);
    const char* imgHolds;  // null: removed
    const char* otherHolds;

    bool kept() const { return imgHolds != nullptr; }
};

const LastChange kChanges[] = {
    {"nothing", [](int, const char*) {}, nullptr, kOther},
    // Both files stay, each under the other's name.
    {"swapped_for_another_file",
     [](int folder, const char* name) {
         ASSERT_EQ(renameat2(folder, name, folder, "OTHER.JPG", RENAME_EXCHANGE), 0);
     },
     kOther, kPhoto},
    {"written_to",
     [](int folder, const char* name) {
         const int fd = openat(folder, name, O_WRONLY | O_APPEND | O_CLOEXEC);
         ASSERT_GE(fd, 0);
         EXPECT_EQ(write(fd, "+", 1), 1);
         close(fd);
     },
     "the photo as copied+", kOther},
};

void PrintTo(const LastChange& change, std::ostream* out) {
    *out << change.label;
}

// The seam takes a plain function: the change to make, once.
const LastChange* g_change = nullptr;
int g_calls = 0;

void ChangeBeforeUnlink(int folder, const char* name) {
    ++g_calls;
    if (g_change != nullptr)
        std::exchange(g_change, nullptr)->apply(folder, name);
}

class LastCheckTest : public TransferTest, public ::testing::WithParamInterface<LastChange> {
  protected:
    void SetUp() override {
        TransferTest::SetUp();
        RemovalSeam().beforeUnlink = ChangeBeforeUnlink;
        g_calls = 0;
    }
    void TearDown() override {
        RemovalSeam().beforeUnlink = nullptr;
        g_change = nullptr;
    }

    // Arms the change for a fresh IMG.JPG beside OTHER.JPG; the card as it should stand after.
    std::map<std::string, std::string> Arm() {
        dir_.WriteFile("card/IMG.JPG", kPhoto);
        dir_.WriteFile("card/OTHER.JPG", kOther);
        g_change = &GetParam();
        std::map<std::string, std::string> expected = {{"OTHER.JPG", GetParam().otherHolds}};
        if (GetParam().kept())
            expected["IMG.JPG"] = GetParam().imgHolds;
        return expected;
    }
};

INSTANTIATE_TEST_SUITE_P(Changes, LastCheckTest, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_P(LastCheckTest, DeleteKeepsWhatTheNameHoldsNow) {
    const auto expected = Arm();
    const auto item = MakeItem(Path("card"), "IMG.JPG");
    EXPECT_EQ(item->Delete(), GetParam().kept() ? FX_E_ACCESS : FX_OK);
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(Snapshot(Path("card")), expected);
    EXPECT_EQ(log_.lines.size(), GetParam().kept() ? 1u : 0u);
}

TEST_P(LastCheckTest, MoveKeepsTheOriginalAndItsCopy) {
    const auto expected = Arm();
    dir_.MakeDir("pictures");
    const auto item = MakeItem(Path("card"), "IMG.JPG");
    EXPECT_EQ(AcquireTo(*item, Path("pictures/IMG.JPG"), true),
              GetParam().kept() ? FX_E_FAIL : FX_OK);
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(Snapshot(Path("card")), expected);
    EXPECT_EQ(ReadFile(Path("pictures/IMG.JPG")), kPhoto);
    EXPECT_TRUE(log_.lines.empty());
}

}  // namespace
