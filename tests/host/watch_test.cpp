// fxhost watch on a fixture root whose mount table gains and loses a card while it runs.
#include <gtest/gtest.h>

#include <fstream>

#include "host/sysroot_writer.h"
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

}  // namespace
