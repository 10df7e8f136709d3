// A card pulled during an import: one message and the summary, not a failure per file.
#include <gtest/gtest.h>

#include "host/card/sysroot_writer.h"
#include "tests/host/card_fixture.h"
#include "tests/host/import_json.h"
#include "tests/support/path_watch.h"

namespace fs = std::filesystem;

namespace {

TEST(FxhostCardRemoved, APulledCardStopsTheRunWithOneMessage) {
    CardFixture card;
    // First in path order, and long enough to pull the card while it is copied.
    const std::string video = "DCIM/099TEST/MVI_0001.MP4";
    card.AddLargeFile(video, uint64_t{1} << 30);
    const fs::path dest = card.Dest();
    FxhostProcess process({"import", card.card(), dest.string(), "--json", "--no-history"},
                          card.place());
    ASSERT_TRUE(WaitUntilExists(dest / "DCIM/099TEST", std::chrono::minutes(1)))
        << "the copy never began";
    // Pulled: the folder is gone and the system no longer mounts the volume.
    const fs::path pulled = card.work() / "pulled";
    fs::rename(card.cardPath(), pulled);
    WriteSystemRoot(card.place().systemRoot, {});
    const FxhostRun run = process.Wait();

    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    const auto summary = Summary(run);
    EXPECT_EQ(summary["failed"], 1) << run.out;
    EXPECT_EQ(summary["stoppedBy"], "the card was removed");
    EXPECT_EQ(summary["copied"].get<int>() + summary["failed"].get<int>() +
                  summary["notReached"].get<int>(),
              4);
    EXPECT_GE(summary["notReached"].get<int>(), 1);
    int failedEvents = 0;
    for (const auto& file : FileEvents(run)) {
        if (file["status"] == "failed") {
            ++failedEvents;
            EXPECT_EQ(file["cause"], "the card was removed") << file;
        }
    }
    EXPECT_EQ(failedEvents, 1);
    for (const auto& entry : fs::recursive_directory_iterator(dest)) {
        const fs::path relative = fs::relative(entry.path(), dest);
        // Every copy whole; the import's report is no copy.
        if (entry.is_regular_file() && relative.begin()->string() != ".usbsource") {
            EXPECT_EQ(fs::file_size(entry.path()), fs::file_size(pulled / relative)) << relative;
        }
    }
}

}  // namespace
