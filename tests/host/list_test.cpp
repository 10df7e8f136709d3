#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "tests/host/card_fixture.h"

namespace {

std::set<std::string> Paths(const std::vector<nlohmann::json>& lines) {
    std::set<std::string> paths;
    for (const auto& line : lines) paths.insert(line["path"].get<std::string>());
    return paths;
}

std::string OnCard(const CardFixture& card, const std::string& relative) {
    return (card.cardPath() / relative).string();
}

TEST(FxhostList, JsonGivesTypeSizeTimeAndPathOfTheMediaOnly) {
    CardFixture card;
    const FxhostRun run = RunFxhost({"list", card.card(), "--json"}, card.place());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto lines = run.JsonLines();
    ASSERT_EQ(lines.size(), CardFixture::Media().size()) << run.out;
    const std::map<std::string, std::string> expectedTypes = {
        {".JPG", "image"}, {".CR3", "raw"}, {".MP4", "video"}};
    for (const auto& file : CardFixture::Media()) {
        const std::string path = OnCard(card, file.relative);
        const auto line = std::find_if(lines.begin(), lines.end(),
                                       [&](const auto& entry) { return entry["path"] == path; });
        ASSERT_NE(line, lines.end()) << path << " not listed in " << run.out;
        EXPECT_EQ((*line)["event"], "item");
        EXPECT_EQ((*line)["size"], file.contents.size()) << path;
        EXPECT_EQ((*line)["mtime"], file.modified) << path;
        EXPECT_EQ((*line)["type"],
                  expectedTypes.at(file.relative.substr(file.relative.size() - 4)));
        EXPECT_EQ((*line)["modified"].get<std::string>().size(), 25u) << (*line)["modified"];
    }
}

TEST(FxhostList, TextLineShowsTypeSizeLocalTimeAndPath) {
    CardFixture card;
    const FxhostRun run = RunFxhost({"list", card.card(), "--formats", "jpg"}, card.place());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // One line: type, size, local ISO-8601 time with its offset, absolute path.
    EXPECT_THAT(run.out, ::testing::MatchesRegex(
                             "image +70000 2024-06-1[456]T[0-9:]{8}[-+][0-9]{2}:[0-9]{2} " +
                             OnCard(card, "DCIM/100TEST/IMG_0001.JPG") + "\n"));
}

TEST(FxhostList, FormatsAndKindsChooseWhatIsListed) {
    CardFixture card;
    struct Case {
        std::vector<std::string> options;
        std::set<std::string> expected;  // below the card root
    };
    const std::vector<Case> cases = {
        {{"--formats", "jpg"}, {"DCIM/100TEST/IMG_0001.JPG"}},
        {{"--formats", "mp4,CR3"}, {"DCIM/100TEST/IMG_0002.CR3", "DCIM/101TEST/MVI_0003.MP4"}},
        {{"--formats", "*"},
         {"DCIM/100TEST/IMG_0001.JPG", "DCIM/100TEST/IMG_0002.CR3", "DCIM/101TEST/MVI_0003.MP4",
          "DCIM/100TEST/NOTES.TXT", "MISC/AUTPRINT.MRK"}},
        {{"--formats", "*", "--folders"}, {"DCIM", "DCIM/100TEST", "DCIM/101TEST", "MISC"}},
        {{"--formats", "mrk", "--all"}, {"MISC/AUTPRINT.MRK"}},
    };
    for (const auto& row : cases) {
        std::vector<std::string> arguments = {"list", card.card(), "--json"};
        arguments.insert(arguments.end(), row.options.begin(), row.options.end());
        const FxhostRun run = RunFxhost(arguments, card.place());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::set<std::string> expected;
        for (const auto& relative : row.expected) expected.insert(OnCard(card, relative));
        EXPECT_EQ(Paths(run.JsonLines()), expected) << ::testing::PrintToString(row.options);
    }
}

TEST(FxhostList, AllMarksFoldersApart) {
    CardFixture card;
    const FxhostRun run =
        RunFxhost({"list", card.card(), "--json", "--all", "--formats", "*"}, card.place());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const auto& line : run.JsonLines()) {
        const bool folder = std::filesystem::is_directory(line["path"].get<std::string>());
        EXPECT_EQ(line["type"] == "folder", folder) << line;
    }
}

TEST(FxhostList, SourceMayBeTheVolumeNameOrThePathWithATrailingSlash) {
    CardFixture card;
    for (const std::string& source : {std::string(CardFixture::kLabel), card.card() + "/"}) {
        const FxhostRun run = RunFxhost({"list", source, "--json"}, card.place());
        EXPECT_EQ(run.exitCode, 0) << source << ": " << run.err;
        EXPECT_EQ(run.JsonLines().size(), CardFixture::Media().size()) << source;
    }
}

// Names whose byte order differs from a folder-by-folder order, and names JSON must escape.
void AddAwkwardNames(const CardFixture& card) {
    for (const std::string relative :
         {"DCIM/100TEST-B/A.JPG", "DCIM/100TEST.JPG", "DCIM/100TEST/IMG_0001A.JPG",
          "DCIM/Été \"quoted\" back\\slash\ttab.JPG", "DCIM/ctrl\x01\x1f.JPG",
          "DCIM/100TEST/SUB/DEEP.JPG", "DCIM/\x7f.JPG"}) {
        const std::filesystem::path path = card.cardPath() / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << relative;
    }
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// The listing's exact form: every JSON line is what the JSON library prints for its own values,
// every text line is made of the same values, and both come in byte order of the path.
TEST(FxhostList, OutputKeepsItsExactFormInPathOrder) {
    CardFixture card;
    AddAwkwardNames(card);
    for (const std::vector<std::string>& kinds : std::vector<std::vector<std::string>>{
             {}, {"--all", "--formats", "*"}, {"--folders", "--formats", "*"}}) {
        std::vector<std::string> arguments = {"list", card.card()};
        arguments.insert(arguments.end(), kinds.begin(), kinds.end());
        const FxhostRun text = RunFxhost(arguments, card.place());
        arguments.push_back("--json");
        const FxhostRun json = RunFxhost(arguments, card.place());
        ASSERT_EQ(text.exitCode, 0) << text.err;
        ASSERT_EQ(json.exitCode, 0) << json.err;
        const std::vector<std::string> jsonLines = Lines(json.out);
        const std::vector<std::string> textLines = Lines(text.out);
        ASSERT_EQ(textLines.size(), jsonLines.size()) << text.out << json.out;
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < jsonLines.size(); ++i) {
            const auto item = nlohmann::json::parse(jsonLines[i]);
            EXPECT_EQ(jsonLines[i], item.dump());
            EXPECT_EQ(item.size(), 6u) << jsonLines[i];
            EXPECT_EQ(item["event"], "item");
            EXPECT_EQ(textLines[i],
                      fmt::format("{:<6} {:>12} {} {}", item["type"].get<std::string>(),
                                  item["size"].get<uint64_t>(), item["modified"].get<std::string>(),
                                  item["path"].get<std::string>()));
            paths.push_back(item["path"]);
        }
        EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end())) << text.out;
        EXPECT_EQ(paths.size(), std::set<std::string>(paths.begin(), paths.end()).size());
        if (kinds.empty()) {
            EXPECT_EQ(paths.size(), CardFixture::Media().size() + 7) << text.out;
        }
    }
}

}  // namespace
