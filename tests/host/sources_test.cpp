/*
 * Runs fxhost against a made-up system root and checks how removable volumes are shown, chosen by
 * path or by name, and refused. A fixture supplies the card and its mount table entry, its place
 * tells RunFxhost where to look, and the tests compare exit status, output and error text.
 */
#include <gtest/gtest.h>

#include "host/card/sysroot_writer.h"
#include "tests/host/card_fixture.h"

namespace {

TEST(FxhostSources, ShowsTheRemovableCardByNameAndMountPath) {
    CardFixture card;
    const FxhostRun text = RunFxhost({"sources"}, card.place());
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find(CardFixture::kLabel), std::string::npos) << text.out;
    EXPECT_NE(text.out.find(card.card()), std::string::npos) << text.out;

    const FxhostRun json = RunFxhost({"sources", "--json"}, card.place());
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const auto lines = json.JsonLines();
    // lines[0] is read below, so a wrong count has to end the test here.
    ASSERT_EQ(lines.size(), 1u) << json.out;
    EXPECT_EQ(lines[0]["event"], "source");
    EXPECT_EQ(lines[0]["name"], CardFixture::kLabel);
    EXPECT_EQ(lines[0]["path"], card.card());
}

TEST(FxhostSources, ExplainsHowToCheckWhenNoVolumeIsRemovable) {
    CardFixture fixedDisk(/*removable=*/false);
    const FxhostRun run = RunFxhost({"sources"}, fixedDisk.place());
    // Finding nothing is no failure for sources: status 0, an empty stdout, and the hint on
    // stderr, so a script reading stdout just sees no volume.
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("no removable volume found"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("findmnt"), std::string::npos) << run.err;

    // Commands that need a source say the same and end as a usage error.
    const FxhostRun list = RunFxhost({"list", fixedDisk.card()}, fixedDisk.place());
    EXPECT_EQ(list.exitCode, 2);
    EXPECT_NE(list.err.find("no removable volume found"), std::string::npos) << list.err;
}

TEST(FxhostSources, MountPointsWithSpacesAndEscapesWorkThroughList) {
    // Linux mount tables write space, backslash and tab as octal escapes (a space is \040), so the
    // reported path equals card.card() only if it comes back decoded.
    for (const std::string folder : {"MY CARD", "back\\slash", "tab\tcard"}) {
        CardFixture card(/*removable=*/true, folder);
        const FxhostRun sources = RunFxhost({"sources", "--json"}, card.place());
        const auto lines = sources.JsonLines();
        ASSERT_EQ(lines.size(), 1u) << folder << ": " << sources.out << sources.err;
        EXPECT_EQ(lines[0]["path"], card.card()) << folder;

        const FxhostRun list = RunFxhost({"list", card.card(), "--json"}, card.place());
        EXPECT_EQ(list.exitCode, 0) << folder << ": " << list.err;
        // With --json there is one line for each media file, so a differing count means a lost
        // file or an extra line.
        EXPECT_EQ(list.JsonLines().size(), CardFixture::Media().size()) << folder;
    }
}

}  // namespace

namespace {

TEST(FxhostSources, SeveralVolumesOfOneNameAreNamedAndOnlyThey) {
    TempDir work;
    std::vector<FixtureVolume> volumes;
    // Without a label a volume is named after its mount point's last component.
    char disk = 'v';
    for (const char* folder : {"a/CARD", "b/CARD", "OTHER"}) {
        // disk++ hands out sdv, sdw and sdx, so that no two volumes share a disk and only the
        // folder names clash.
        const std::string diskName = std::string("sd") + disk++;
        volumes.push_back({.mountPoint = work.MakeDir(folder).string(),
                           .disk = diskName,
                           .partition = diskName + "1",
                           .label = ""});
    }
    WriteSystemRoot(work.path() / "sysroot", volumes);
    const FxhostRun run = RunFxhost({"import", "CARD", work.MakeDir("dest").string()},
                                    {work.path() / "sysroot", work.path()});
    EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
    EXPECT_NE(run.err.find("several volumes are named \"CARD\""), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(volumes[0].mountPoint), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(volumes[1].mountPoint), std::string::npos) << run.err;
    // Finding OTHER here would mean that the message lists every volume instead of the two that
    // match CARD.
    EXPECT_EQ(run.err.find(volumes[2].mountPoint), std::string::npos) << run.err;
}

}  // namespace
