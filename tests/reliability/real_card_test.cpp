// The cards the other suites rely on are what they claim to be: mounted by a FUSE driver
// (exFAT as fuseblk on its loop device), holding the whole tree under its real names, and
// pulled and put back without losing anything.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/reliability/command.h"
#include "tests/reliability/real_volume.h"

namespace fs = std::filesystem;

namespace {

// The mountinfo line of `mountPoint`, escaped as the kernel escapes it.
std::string MountLineOf(const std::string& mountPoint) {
    std::string escaped;
    for (const char c : mountPoint) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
            char code[5];
            snprintf(code, sizeof code, "\\%03o", static_cast<unsigned char>(c));
            escaped += code;
        } else {
            escaped += c;
        }
    }
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);)
        if (line.find(" " + escaped + " ") != std::string::npos)
            return line;
    return "";
}

struct CardCase {
    RealCard::Kind kind;
    const char* label;
    const char* mountType;  // as the mount table shows it
};

void PrintTo(const CardCase& card, std::ostream* out) {
    PrintTo(card.kind, out);
}

class RealCardTest : public ::testing::TestWithParam<CardCase> {
  protected:
    void SetUp() override {
        if (const std::string missing = RealVolumesMissing(); !missing.empty())
            GTEST_SKIP() << "real volumes cannot be made here: " << missing;
    }
};

}  // namespace

TEST_P(RealCardTest, MountsTheTreeAndSurvivesBeingPulled) {
    const auto tree = CameraCardTree();
    RealCard card(GetParam().kind, GetParam().label, tree);
    ASSERT_TRUE(card.ready());

    const std::string line = MountLineOf(card.mountPoint());
    EXPECT_NE(line.find(std::string(" - ") + GetParam().mountType + " "), std::string::npos)
        << line;
    if (card.loop() != nullptr) {
        EXPECT_NE(line.find(card.loop()->path()), std::string::npos) << line;
        const auto probe = RunCommand({"blkid", "-o", "export", card.loop()->path()});
        EXPECT_NE(probe.output.find("TYPE=exfat"), std::string::npos) << probe.output;
        EXPECT_NE(probe.output.find(std::string("LABEL=") + GetParam().label), std::string::npos)
            << probe.output;
    }
    for (const auto& file : tree)
        EXPECT_TRUE(HoldsContentsOf(fs::path(card.mountPoint()) / file.path, file)) << file.path;

    // Pulled: the mount is gone and nothing on the card can be reached.
    card.Pull();
    EXPECT_EQ(MountLineOf(card.mountPoint()), "");
    EXPECT_FALSE(fs::exists(fs::path(card.mountPoint()) / tree[0].path));

    // Put back: everything is still there.
    ASSERT_TRUE(card.Remount());
    for (const auto& file : tree)
        EXPECT_TRUE(HoldsContentsOf(fs::path(card.mountPoint()) / file.path, file)) << file.path;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RealCardTest,
    ::testing::Values(CardCase{RealCard::Kind::Exfat, "EXCARD", "fuseblk"},
                      CardCase{RealCard::Kind::Fat, "FATCARD", "fuse.fusefat"}),
    [](const auto& info) { return info.param.kind == RealCard::Kind::Exfat ? "exfat" : "fat"; });
