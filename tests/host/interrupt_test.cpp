// Ctrl-C on a terminal during a long copy: once, the run ends after the current file and
// says so at once; twice, it stops now. Either way: exit 130, an "interrupted" summary, and
// nothing half-copied or left empty at the destination.
#include <gtest/gtest.h>

#include "tests/host/card_fixture.h"

namespace fs = std::filesystem;

namespace {

using std::chrono::milliseconds;

constexpr const char* kVideo = "DCIM/103TEST/MVI_0100.MP4";
constexpr const char* kAfter = "DCIM/104TEST/IMG_0200.JPG";

struct LongCard {
    CardFixture card;
    fs::path dest = card.Dest();
    LongCard() {
        card.AddLargeFile(kVideo, uint64_t{1} << 30);
        card.AddFile(kAfter, PatternBytes(1000, 9), 1718449000);
    }
    // Started on a terminal; returns once the video is being copied.
    std::unique_ptr<FxhostTerminal> StartInVideo() const {
        auto terminal = std::make_unique<FxhostTerminal>(
            std::vector<std::string>{"import", card.card(), dest.string(), "--no-history"},
            card.place());
        // Three small files are done within moments; the live line then counts them.
        EXPECT_TRUE(terminal->WaitFor("3/5 files", milliseconds(10'000))) << terminal->screen();
        return terminal;
    }
};

TEST(FxhostInterrupt, OnceFinishesTheCurrentFileSaysSoAtOnceAndExits130) {
    LongCard longCard;
    auto terminal = longCard.StartInVideo();
    terminal->Type("\x03");
    EXPECT_TRUE(terminal->WaitFor(std::string("stopping after ") + kVideo, milliseconds(1000)))
        << terminal->screen();
    EXPECT_TRUE(terminal->WaitFor("left; Ctrl-C again to stop now", milliseconds(1000)));
    EXPECT_EQ(terminal->Finish(milliseconds(30'000)), 130) << terminal->screen();
    EXPECT_NE(terminal->screen().find("interrupted"), std::string::npos) << terminal->screen();
    EXPECT_NE(terminal->screen().find("4 copied"), std::string::npos) << terminal->screen();
    EXPECT_NE(terminal->screen().find("1 not reached"), std::string::npos) << terminal->screen();
    EXPECT_EQ(fs::file_size(longCard.dest / kVideo), uint64_t{1} << 30) << "finished whole";
    EXPECT_FALSE(fs::exists(longCard.dest / kAfter));
}

TEST(FxhostInterrupt, TwiceStopsNowLeavingNoPartialFileAndNoEmptyFolder) {
    LongCard longCard;
    auto terminal = longCard.StartInVideo();
    terminal->Type("\x03");
    ASSERT_TRUE(terminal->WaitFor("Ctrl-C again to stop now", milliseconds(1000)));
    terminal->Type("\x03");
    EXPECT_EQ(terminal->Finish(milliseconds(5'000)), 130) << terminal->screen();
    EXPECT_NE(terminal->screen().find("interrupted"), std::string::npos) << terminal->screen();
    // The video was cut short: nothing under its name, not even its folder.
    const fs::path video = longCard.dest / kVideo;
    if (fs::exists(video)) {
        EXPECT_EQ(fs::file_size(video), uint64_t{1} << 30) << "only a whole file has the name";
    } else {
        EXPECT_FALSE(fs::exists(video.parent_path())) << "an empty folder was left";
    }
    for (const auto& file : CardFixture::Media())
        EXPECT_EQ(ReadFile(longCard.dest / file.relative), file.contents) << file.relative;
}

}  // namespace
