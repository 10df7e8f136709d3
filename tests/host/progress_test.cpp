// Progress during one long copy: bytes actually written, from fxhost's own counters, at
// least once a second, before the file's own event.
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/host/card_fixture.h"
#include "tests/host/import_json.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kVideo = "DCIM/101TEST/MVI_0100.MP4";
constexpr uint64_t kVideoSize = uint64_t{1} << 30;
constexpr const char* kNextVideo = "DCIM/101TEST/MVI_0101.MP4";  // copied after kVideo

TEST(FxhostProgress, JsonTellsTheBytesOfALargeFileAsTheyAreWritten) {
    CardFixture card;
    card.AddLargeFile(kVideo, kVideoSize);
    const fs::path dest = card.Dest();
    const FxhostRun run =
        RunFxhost({"import", card.card(), dest.string(), "--json", "--no-history"}, card.place());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<uint64_t> bytes;
    bool fileSeen = false;
    for (const auto& line : run.JsonLines()) {
        if (line["event"] == "file" && line["relative"] == kVideo)
            fileSeen = true;
        if (line["event"] != "progress" || line["file"] != kVideo)
            continue;
        EXPECT_FALSE(fileSeen) << "progress after the file's own event: " << line;
        EXPECT_EQ(line["total"], kVideoSize);
        bytes.push_back(line["bytes"]);
    }
    ASSERT_TRUE(fileSeen);
    ASSERT_GE(bytes.size(), 2u) << run.out;
    EXPECT_LT(bytes.front(), bytes.back()) << "the bytes grow during the copy";
    for (std::size_t i = 1; i < bytes.size(); ++i) EXPECT_LE(bytes[i - 1], bytes[i]);
    EXPECT_LE(bytes.back(), kVideoSize);
}

// A script reading the events from a pipe sees each as it happens, not in one block at the end.
TEST(FxhostProgress, JsonEventsReachAPipeAsTheyHappen) {
    using namespace std::chrono_literals;
    CardFixture card;
    card.AddLargeFile(kVideo, kVideoSize);
    card.AddLargeFile(kNextVideo, kVideoSize / 4);
    const fs::path dest = card.Dest();
    FxhostPipe run({"import", card.card(), dest.string(), "--json", "--no-history"}, card.place());
    ASSERT_TRUE(run.WaitFor(R"("event":"progress")", 60s)) << run.screen();
    // Stopped during the first file, fxhost has not reached the second: held-back events
    // would all be there already, the summary with them.
    ASSERT_EQ(kill(run.pid(), SIGSTOP), 0);
    EXPECT_FALSE(run.WaitFor(R"("event":"summary")", 300ms)) << run.screen();
    EXPECT_EQ(run.screen().find(kNextVideo), std::string::npos) << run.screen();
    ASSERT_EQ(kill(run.pid(), SIGCONT), 0);
    EXPECT_EQ(run.Finish(120s), 0) << run.screen();
    EXPECT_NE(run.screen().find(R"("event":"summary")"), std::string::npos) << run.screen();
}

}  // namespace
