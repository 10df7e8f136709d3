// fxhost watch on a fixture root whose mount table gains and loses a card while it runs.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>

#include "host/card/sysroot_writer.h"
#include "tests/host/card_fixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

FixtureVolume Volume(const CardFixture& card) {
    return {.mountPoint = card.card(),
            .disk = "sdz",
            .partition = "sdz1",
            .label = CardFixture::kLabel};
}

void ExpectImported(const fs::path& dest) {
    for (const auto& file : CardFixture::Media())
        EXPECT_EQ(ReadFile(dest / file.relative), file.contents) << file.relative;
}

TEST(FxhostWatch, ImportsACardWhenItAppearsAndSeesItGo) {
    CardFixture card;
    const fs::path root = card.work() / "watched";
    WriteSystemRoot(root, {});
    const fs::path dest = card.Dest();
    FxhostTerminal watch({"watch", dest.string(), "--no-history"}, {root, card.work()});
    ASSERT_TRUE(watch.WaitFor("waiting for cards", 10s)) << watch.screen();

    // The card goes in: its volume appears in the mount table.
    WriteSystemRoot(root, {Volume(card)});
    ASSERT_TRUE(watch.WaitFor(card.card() + ": imported", 20s)) << watch.screen();
    ExpectImported(dest);
    // And out again.
    WriteSystemRoot(root, {});
    ASSERT_TRUE(watch.WaitFor(card.card() + " removed", 20s)) << watch.screen();

    watch.Type("\x03");
    EXPECT_EQ(watch.Finish(10s), 0) << watch.screen();
    EXPECT_NE(watch.screen().find("stopped watching: 1 card imported, 0 not completely imported"),
              std::string::npos)
        << watch.screen();
}

TEST(FxhostWatch, ACardAlreadyThereIsImportedOnlyWithNow) {
    for (const bool now : {false, true}) {
        CardFixture card;
        const fs::path dest = card.Dest();
        std::vector<std::string> arguments = {"watch", dest.string(), "--no-history"};
        if (now)
            arguments.push_back("--now");
        FxhostTerminal watch(arguments, card.place());
        ASSERT_TRUE(watch.WaitFor("waiting for cards", 20s)) << watch.screen();
        watch.Type("\x03");
        EXPECT_EQ(watch.Finish(10s), 0) << watch.screen();
        if (now) {
            ExpectImported(dest);
        } else {
            EXPECT_NE(watch.screen().find("was already there: not imported (--now would)"),
                      std::string::npos)
                << watch.screen();
            EXPECT_FALSE(fs::exists(dest / "DCIM"));
        }
    }
}

TEST(FxhostWatch, ADiskHoldingTheDestinationIsNoCard) {
    CardFixture card;
    const fs::path root = card.work() / "watched";
    WriteSystemRoot(root, {});
    // A removable disk with photos of its own, which receives the imports.
    const fs::path disk = card.work() / "DISK";
    fs::create_directories(disk / "DCIM/100TEST");
    std::ofstream(disk / "DCIM/100TEST/IMG_0009.JPG") << "an imported photo";
    const fs::path dest = disk / "Pictures";
    fs::create_directories(dest);
    FxhostTerminal watch({"watch", dest.string(), "--no-history"}, {root, card.work()});
    ASSERT_TRUE(watch.WaitFor("waiting for cards", 10s)) << watch.screen();

    const FixtureVolume backupDisk = {
        .mountPoint = disk.string(), .disk = "sdy", .partition = "sdy1", .label = "BACKUP"};
    WriteSystemRoot(root, {backupDisk, Volume(card)});
    ASSERT_TRUE(watch.WaitFor(card.card() + ": imported", 20s)) << watch.screen();
    ASSERT_TRUE(watch.WaitFor(disk.string() + " holds " + dest.string() + ": not imported", 20s))
        << watch.screen();
    ExpectImported(dest);
    EXPECT_FALSE(fs::exists(dest / "DCIM/100TEST/IMG_0009.JPG"));

    watch.Type("\x03");
    EXPECT_EQ(watch.Finish(10s), 0) << watch.screen();
}

// A service's watch: SIGHUP reloads nothing (there is nothing to reload yet) and stops
// nothing; SIGTERM stops it as asked, with status 0.
TEST(FxhostWatch, SighupLeavesItWatchingAndSigtermEndsItWithStatus0) {
    CardFixture card;
    const fs::path root = card.work() / "watched";
    WriteSystemRoot(root, {});
    const fs::path dest = card.Dest();
    FxhostTerminal watch({"watch", dest.string(), "--no-history"}, {root, card.work()});
    ASSERT_TRUE(watch.WaitFor("waiting for cards", 10s)) << watch.screen();

    ASSERT_EQ(kill(watch.pid(), SIGHUP), 0);
    ASSERT_TRUE(watch.WaitFor("SIGHUP: nothing to reload; still watching", 10s)) << watch.screen();
    WriteSystemRoot(root, {Volume(card)});
    ASSERT_TRUE(watch.WaitFor(card.card() + ": imported", 20s)) << watch.screen();
    ExpectImported(dest);

    ASSERT_EQ(kill(watch.pid(), SIGTERM), 0);
    EXPECT_EQ(watch.Finish(10s), 0) << watch.screen();
    EXPECT_NE(watch.screen().find(
                  "stopped watching on SIGTERM: 1 card imported, 0 not completely imported"),
              std::string::npos)
        << watch.screen();
}

// SIGTERM during an import: the file being copied is finished, the card is reported
// interrupted, and the watch still ends with 0, a service stopped as asked. A SIGHUP just
// before it is no first stop request: the SIGTERM does not stop the copy at once.
TEST(FxhostWatch, SigtermDuringAnImportFinishesTheFileAndExits0) {
    constexpr const char* kVideo = "DCIM/103TEST/MVI_0100.MP4";
    CardFixture card;
    card.AddLargeFile(kVideo, uint64_t{1} << 30);
    const fs::path dest = card.Dest();
    FxhostTerminal watch({"watch", dest.string(), "--no-history", "--now"}, card.place());
    // The three small files make less than a megabyte: "MB" comes once the video is copied.
    ASSERT_TRUE(watch.WaitFor(" MB / 1.1 GB", 20s)) << watch.screen();
    ASSERT_EQ(kill(watch.pid(), SIGHUP), 0);
    ASSERT_EQ(kill(watch.pid(), SIGTERM), 0);
    EXPECT_EQ(watch.Finish(60s), 0) << watch.screen();
    const std::string& screen = watch.screen();
    EXPECT_NE(screen.find(std::string("SIGTERM: stopping after ") + kVideo), std::string::npos)
        << screen;
    EXPECT_NE(screen.find(card.card() + ": interrupted"), std::string::npos) << screen;
    EXPECT_NE(screen.find("stopped watching on SIGTERM: 0 cards imported, 1 not completely "
                          "imported"),
              std::string::npos)
        << screen;
    EXPECT_EQ(fs::file_size(dest / kVideo), uint64_t{1} << 30) << "finished whole";
}

}  // namespace
