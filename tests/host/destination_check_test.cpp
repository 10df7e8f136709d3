// Where an import's copies may go: the per-folder card check that copies consult, the disk a
// device belongs to, and what the command line says of folders on one disk or on a bound card.
#include "host/card/destination_check.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>

#include "tests/host/card_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A link made inside DEST_DIR leads copies onto the card, whether the folder below it was made
// yet or not; asked by path and by an open folder alike.
TEST(DestinationCheck, OnCardFollowsLinksIntoTheCardAndFoldersNotMadeYet) {
    TempDir work;
    const fs::path card = work.MakeDir("CARD/DCIM/100TEST").parent_path().parent_path();
    const fs::path dest = work.MakeDir("dest/DCIM-own");
    fs::create_directory_symlink(card / "DCIM", work.path() / "dest/DCIM");
    const auto place = PlaceOfCard(card.string());
    ASSERT_TRUE(place);
    EXPECT_FALSE(place->ownDevice) << "a folder standing for a card is not a whole file system";
    const struct {
        const char* relative;
        bool onCard;
    } cases[] = {
        {"dest", false},     {"dest/DCIM-own", false},    {"dest/not-made/yet", false},
        {"dest/DCIM", true}, {"dest/DCIM/100TEST", true}, {"dest/DCIM/not-made/yet", true},
        {"CARD", true},      {"CARD/new", true},
    };
    for (const auto& c : cases) {
        const fs::path folder = work.path() / c.relative;
        EXPECT_EQ(OnCard(*place, folder), c.onCard) << c.relative;
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            EXPECT_EQ(OnCard(*place, fd), c.onCard) << c.relative << " (open)";
            close(fd);
        }
    }
}

// The disk of a device, from sysfs below the system root: partitions lead to their disk.
TEST(DestinationCheck, DiskOfAPartitionIsItsParentDisk) {
    TempDir root;
    const struct {
        const char* device;
        const char* node;
        bool partition;
    } nodes[] = {
        {"250:1", "devices/virtual/block/vdz/vdz1", true},
        {"250:2", "devices/virtual/block/vdz/vdz2", true},
        {"250:5", "devices/virtual/block/vdy", false},
    };
    for (const auto& n : nodes) {
        const fs::path node = root.MakeDir(std::string("sys/") + n.node);
        if (n.partition)
            std::ofstream(node / "partition") << "1\n";
        fs::create_directories(root.path() / "sys/dev/block");
        fs::create_directory_symlink(fs::path("../..") / n.node,
                                     root.path() / "sys/dev/block" / n.device);
    }
    ScopedEnv sysroot("USBSOURCE_SYSROOT", root.str());
    const std::string vdz = (root.path() / "sys/devices/virtual/block/vdz").string();
    EXPECT_EQ(DiskOf(makedev(250, 1)), vdz);
    EXPECT_EQ(DiskOf(makedev(250, 2)), vdz);
    EXPECT_EQ(DiskOf(makedev(250, 5)), (root.path() / "sys/devices/virtual/block/vdy").string());
    EXPECT_EQ(DiskOf(makedev(250, 9)), "") << "unknown to sysfs";
}

// A backup on DEST_DIR's disk is made, with a warning that one failure loses both.
TEST(DestinationCheck, ABackupOnTheSameDiskIsMadeWithAWarning) {
    CardFixture card;
    const fs::path dest = card.work() / "photos";
    const fs::path backup = card.work() / "backup";
    const std::string warning =
        backup.string() + " and DEST_DIR are on the same disk: one failure of that disk loses both";
    const std::vector<std::string> arguments = {"import",   card.card(),     dest.string(),
                                                "--backup", backup.string(), "--no-history"};
    const FxhostRun text = RunFxhost(arguments, card.place());
    EXPECT_EQ(text.exitCode, 0) << text.out << text.err;
    EXPECT_NE(text.out.find(warning), std::string::npos) << text.out;
    auto json = arguments;
    json.push_back("--json");
    const FxhostRun run = RunFxhost(json, card.place());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    bool warned = false;
    for (const auto& event : run.JsonLines())
        warned = warned || (event["event"] == "warning" && event["message"] == warning);
    EXPECT_TRUE(warned) << run.out;
    for (const auto& file : CardFixture::Media())
        EXPECT_EQ(ReadFile(backup / file.relative), file.contents) << file.relative;
}

// A card bound elsewhere is still the card: DEST_DIR below the bind shares its device.
TEST(DestinationCheck, DestDirBelowABindMountOfTheCardIsRefusedAndNotMade) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to mount the card in a mount namespace of the test's own";
    CardFixture card;
    const fs::path bound = card.Dest("bound");
    const fs::path dest = bound / "photos";
    const FixtureFile& photo = CardFixture::Media().front();
    const ChildOutcome outcome = RunInChild(
        [&](int) -> std::string {
            // The card a file system of its own, as a real one is, then bound elsewhere.
            if (!EnterPrivateMountNamespace() ||
                mount("card", card.card().c_str(), "tmpfs", 0, nullptr) != 0 ||
                mount(card.card().c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) != 0)
                return "not mounted";
            fs::create_directories((card.cardPath() / photo.relative).parent_path());
            std::ofstream(card.cardPath() / photo.relative) << photo.contents;
            const FxhostRun run =
                RunFxhost({"import", card.card(), dest.string(), "--no-history", "--delete-after"},
                          card.place());
            std::string faults;
            if (run.exitCode != 2)
                faults += "exit " + std::to_string(run.exitCode) + "\n";
            if (run.err.find(dest.string() + " is on the card " + card.card()) == std::string::npos)
                faults += "message: " + run.err + "\n";
            if (fs::exists(dest))
                faults += "DEST_DIR was made\n";
            if (!fs::exists(card.cardPath() / photo.relative))
                faults += "the original is gone\n";
            return faults.empty() ? "refused" : faults;
        },
        60);
    ASSERT_TRUE(outcome.finished) << outcome.output;
    if (outcome.output == "not mounted")
        GTEST_SKIP() << "cannot mount in a mount namespace here";
    EXPECT_EQ(outcome.output, "refused");
}

}  // namespace
