/*
 * Runs the demo command twice in one empty folder: the first run must copy the sample files into
 * demo-import, the second must find them all there and copy nothing. FilesBelow gives the files on
 * disk in a form that compares directly with the expected list.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/host/card_fixture.h"

namespace fs = std::filesystem;

namespace {

// The media files below `root`, not the import reports in .usbsource/.
std::vector<std::string> FilesBelow(const fs::path& root) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).string();
        if (entry.is_regular_file() && relative.find(".usbsource/") == std::string::npos)
            files.push_back(relative);
    }
    // Directory iteration has no fixed order, so the list is sorted to match the expected one.
    std::sort(files.begin(), files.end());
    return files;
}

TEST(FxhostDemo, ImportsTheSampleCardIntoDemoImportFromACleanFolder) {
    TempDir clean;
    // The folder given here is where demo-import appears; both runs share it, so the second meets
    // the first one's copies.
    const FxhostPlace here{{}, clean.path()};

    const FxhostRun first = RunFxhost({"demo"}, here);
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    EXPECT_NE(first.out.find("7 copied"), std::string::npos) << first.out;
    const std::vector<std::string> expected = {
        "DCIM/100DEMO/IMG_0001.JPG", "DCIM/100DEMO/IMG_0002.CR3", "DCIM/100DEMO/IMG_0002.JPG",
        "DCIM/100DEMO/IMG_0003.CR3", "DCIM/100DEMO/IMG_0003.JPG", "DCIM/101DEMO/MVI_0004.MP4",
        "DCIM/101DEMO/MVI_0005.MOV"};
    EXPECT_EQ(FilesBelow(clean.path() / "demo-import"), expected);
    // The sample card lived in a temporary folder and is gone.
    EXPECT_EQ(FilesBelow(clean.path()).size(), expected.size());

    // Again: everything is already there.
    const FxhostRun second = RunFxhost({"demo", "--json"}, here);
    ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
    const auto lines = second.JsonLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()["event"], "summary");
    EXPECT_EQ(lines.back()["copied"], 0);
    // All seven files must be counted here, matching the "7 copied" of the first run.
    EXPECT_EQ(lines.back()["alreadyThere"], expected.size());
    EXPECT_EQ(second.out.find("again"), std::string::npos) << "no call to run it once more";
}

}  // namespace
