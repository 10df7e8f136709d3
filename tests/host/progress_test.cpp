// Progress during one long copy: bytes actually written, from fxhost's own counters, at
// least once a second, before the file's own event.
#include <gtest/gtest.h>

#include "tests/host/card_fixture.h"
#include "tests/host/import_json.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kVideo = "DCIM/101TEST/MVI_0100.MP4";
constexpr uint64_t kVideoSize = uint64_t{1} << 30;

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

}  // namespace
