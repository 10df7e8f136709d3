/*
 * Runs the list command on a fixture card and compares its text and JSON output with the files
 * known to be there. Most of these tests build a fresh CardFixture, adjust its files where needed,
 * call RunFxhost and check the exit code before they read the output. The item table behind
 * sorting and folder marking is also driven directly, with paths that need not exist on disk. The
 * last test checks the local time text under several time zones and puts the process's own zone
 * back afterwards.
 */
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "host/cli/item_table.h"
#include "host/metadata/local_time.h"
#include "tests/host/card_fixture.h"

namespace {

// The set forgets order and repeats, so a comparison through it says which paths were listed, not
// how often or in what order. Each line must hold a string under "path".
std::set<std::string> Paths(const std::vector<nlohmann::json>& lines) {
    std::set<std::string> paths;
    for (const auto& line : lines) paths.insert(line["path"].get<std::string>());
    return paths;
}

// The relative path must not begin with a slash: joining an absolute path would discard the card's
// root.
std::string OnCard(const CardFixture& card, const std::string& relative) {
    return (card.cardPath() / relative).string();
}

TEST(FxhostList, JsonGivesTypeSizeTimeAndPathOfTheMediaOnly) {
    CardFixture card;
    const FxhostRun run = RunFxhost({"list", card.card(), "--json"}, card.place());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto lines = run.JsonLines();
    // An equal count, together with finding each media file below, shows that nothing else was
    // listed.
    ASSERT_EQ(lines.size(), CardFixture::Media().size()) << run.out;
    // Keyed by the last four characters of the name, dot included. A media file with another
    // extension needs an entry here, because at() throws for a missing key.
    const std::map<std::string, std::string> expectedTypes = {
        {".JPG", "image"}, {".CR3", "raw"}, {".MP4", "video"}};
    for (const auto& file : CardFixture::Media()) {
        const std::string path = OnCard(card, file.relative);
        const auto line = std::find_if(lines.begin(), lines.end(),
                                       [&](const auto& entry) { return entry["path"] == path; });
        // Has to stop the test here: the checks below dereference the iterator.
        ASSERT_NE(line, lines.end()) << path << " not listed in " << run.out;
        EXPECT_EQ((*line)["event"], "item");
        EXPECT_EQ((*line)["size"], file.contents.size()) << path;
        EXPECT_EQ((*line)["mtime"], file.modified) << path;
        EXPECT_EQ((*line)["type"],
                  expectedTypes.at(file.relative.substr(file.relative.size() - 4)));
        // 19 characters of date and time plus 6 of offset, as in "2024-06-15T10:12:05+00:00". The
        // text itself depends on the zone of the machine, so its length is what can be checked.
        EXPECT_EQ((*line)["modified"].get<std::string>().size(), 25u) << (*line)["modified"];
    }
}

// The pattern must match the whole output, so a second listed file would fail it. The day may be
// the 14th, 15th or 16th because the local zone can move the time across midnight either way.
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
    // Format names match whatever their case: "jpg" finds IMG_0001.JPG. Folder names are held to
    // the formats too, which is why "mrk" with --all lists the one file and no folders, while "*"
    // with --folders lists all four.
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
        // The file system is the reference here, and comparing two booleans catches both a folder
        // marked as a file and a file marked as a folder.
        const bool folder = std::filesystem::is_directory(line["path"].get<std::string>());
        EXPECT_EQ(line["type"] == "folder", folder) << line;
    }
}

TEST(FxhostList, SourceMayBeTheVolumeNameOrThePathWithATrailingSlash) {
    CardFixture card;
    // The label is turned into a std::string so that both elements of the list have one type.
    for (const std::string& source : {std::string(CardFixture::kLabel), card.card() + "/"}) {
        const FxhostRun run = RunFxhost({"list", source, "--json"}, card.place());
        EXPECT_EQ(run.exitCode, 0) << source << ": " << run.err;
        EXPECT_EQ(run.JsonLines().size(), CardFixture::Media().size()) << source;
    }
}

// Names whose byte order differs from a folder-by-folder order, and names JSON must escape.
void AddAwkwardNames(const CardFixture& card) {
    // A hyphen (0x2d) and a dot (0x2e) sort before a slash (0x2f), so 100TEST-B/A.JPG and
    // 100TEST.JPG come before everything inside 100TEST. A walk folder by folder would not give
    // that order. The number of names is repeated in the test below and has to change with this
    // list.
    for (const std::string relative :
         {"DCIM/100TEST-B/A.JPG", "DCIM/100TEST.JPG", "DCIM/100TEST/IMG_0001A.JPG",
          "DCIM/Été \"quoted\" back\\slash\ttab.JPG", "DCIM/ctrl\x01\x1f.JPG",
          "DCIM/100TEST/SUB/DEEP.JPG", "DCIM/\x7f.JPG"}) {
        const std::filesystem::path path = card.cardPath() / relative;
        // Must come first, since opening a file for writing does not create its folders.
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << relative;
    }
}

// A newline at the end of the text adds no empty last line. A name containing a newline would be
// split in two, so the awkward names above hold other control characters instead.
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
        // Added after the text run, so both runs have the same options and their lines can be
        // compared one by one.
        arguments.push_back("--json");
        const FxhostRun json = RunFxhost(arguments, card.place());
        ASSERT_EQ(text.exitCode, 0) << text.err;
        ASSERT_EQ(json.exitCode, 0) << json.err;
        const std::vector<std::string> jsonLines = Lines(json.out);
        const std::vector<std::string> textLines = Lines(text.out);
        // The loop indexes the text lines by the count of JSON lines, so a difference has to end
        // the test here.
        ASSERT_EQ(textLines.size(), jsonLines.size()) << text.out << json.out;
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < jsonLines.size(); ++i) {
            const auto item = nlohmann::json::parse(jsonLines[i]);
            // Parsing and printing again gives the library's own key order, spacing and escapes. A
            // line that carries the right values in another spelling still fails.
            EXPECT_EQ(jsonLines[i], item.dump());
            // The six are event, type, size, mtime, modified and path; a new field needs this
            // count changed.
            EXPECT_EQ(item.size(), 6u) << jsonLines[i];
            EXPECT_EQ(item["event"], "item");
            EXPECT_EQ(textLines[i],
                      fmt::format("{:<6} {:>12} {} {}", item["type"].get<std::string>(),
                                  item["size"].get<uint64_t>(), item["modified"].get<std::string>(),
                                  item["path"].get<std::string>()));
            paths.push_back(item["path"]);
        }
        // std::string compares bytes as unsigned, so a name starting with \xc3 comes after one
        // starting with \x7f. Equal neighbours count as sorted, hence the separate check for
        // repeats below.
        EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end())) << text.out;
        EXPECT_EQ(paths.size(), std::set<std::string>(paths.begin(), paths.end()).size());
        if (kinds.empty()) {
            // The other two option sets also list folders, so this sum holds just for the default
            // listing.
            EXPECT_EQ(paths.size(), CardFixture::Media().size() + 7) << text.out;
        }
    }
}

TEST(FxhostList, SizesOfAnyLengthKeepThePathsInOneColumn) {
    CardFixture card;
    const std::filesystem::path huge = card.cardPath() / "DCIM/101TEST/MVI_0004.MP4";
    // The file has to exist before resize_file can give it a length.
    std::ofstream(huge).close();
    std::filesystem::resize_file(huge, 1'099'511'627'776);  // 13 digits; sparse
    const FxhostRun run = RunFxhost({"list", card.card()}, card.place());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), CardFixture::Media().size() + 1) << run.out;
    // Type (6), the size right-aligned in 13 columns, the time (25), then the path.
    for (const std::string& line : lines) {
        // The space before the path stands at index 46 on each line, the small files included: one
        // 13-digit size widens the column for all of them from its usual 12.
        EXPECT_EQ(line.find(" /"), 6u + 1 + 13 + 1 + 25) << line;
        // The size fills indexes 7 to 19, so a digit at 19 shows that it is right-aligned.
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(line[19]))) << line;
    }
    EXPECT_NE(run.out.find(" 1099511627776 "), std::string::npos) << run.out;
}

TEST(FxhostList, AnEmptyListingSaysSoInTextAndJson) {
    CardFixture card;
    // The folders and the files that are not media stay, so the card is not empty, yet nothing on
    // it matches.
    for (const auto& file : CardFixture::Media())
        std::filesystem::remove(card.cardPath() / file.relative);
    struct Case {
        std::vector<std::string> options;
        std::string text;
    };
    // The sentence names what was asked for: media files, folders, or both.
    const std::vector<Case> cases = {
        {{}, "no media files on "},
        {{"--folders"}, "no folders matching the formats on "},
        {{"--all", "--formats", "heic"}, "no media files or folders on "},
    };
    for (const Case& row : cases) {
        std::vector<std::string> arguments = {"list", card.card()};
        arguments.insert(arguments.end(), row.options.begin(), row.options.end());
        const FxhostRun text = RunFxhost(arguments, card.place());
        // Finding nothing is a success: exit code 0, the message on standard output and nothing on
        // standard error.
        EXPECT_EQ(text.exitCode, 0) << text.err;
        EXPECT_EQ(text.out, row.text + card.card() + "\n");
        EXPECT_EQ(text.err, "");
        arguments.push_back("--json");
        const FxhostRun json = RunFxhost(arguments, card.place());
        EXPECT_EQ(json.exitCode, 0) << json.err;
        EXPECT_EQ(json.JsonLines(),
                  std::vector<nlohmann::json>({{{"event", "empty"}, {"path", card.card()}}}));
    }
}

// An item table holding `paths` in the order given, as the enumerator would hand them out.
ItemTable TableOf(const std::vector<std::string>& paths) {
    // The entries share one empty item and one value-initialized record, so the paths are all that
    // can decide the order.
    ItemTable table;
    FxRef<IMediaItem> none;
    const CPropMediaItem record{};
    for (const std::string& path : paths) {
        ItemReading reading{.item = none, .record = record, .path = path};
        table.Add(reading);
    }
    return table;
}

// Joins the two parts without adding a separator, so the folder part has to bring its own final
// slash for the result to equal the path that went in.
std::vector<std::string> PathsOf(const ItemTable& table) {
    std::vector<std::string> paths;
    for (std::size_t index = 0; index < table.size(); ++index) {
        const TableItem& item = table[index];
        paths.push_back(std::string(table.Folder(item)) + std::string(ItemTable::Name(item)));
    }
    return paths;
}

TEST(FxhostItemTable, SortsAndMarksFoldersInTheByteOrderOfWholePaths) {
    // Folders revisited, names that are prefixes of folders, bytes above 0x7f, no '/', empty.
    const std::vector<std::string> walked = {"/c/D/b/x.jpg",
                                             "/c/D/a.jpg",
                                             "/c/D/b",
                                             "/c/D/b.jpg",
                                             "/c/D/b-c/y.jpg",
                                             "/c/D/c.jpg",
                                             "/c/D/b/\xc3\xa9",
                                             "/c/D/b-c",
                                             "/c/D/b/",
                                             "/c/D/\x7f",
                                             "/c/D/b/x",
                                             "no-slash",
                                             "",
                                             "/c/D/a.jpg",
                                             "/c/D/b/A",
                                             "/c/D",
                                             "/c/D/b/x.jpg0",
                                             "/c/D/b-c/.y",
                                             "/",
                                             "/c/D/b/x.jp",
                                             "/c/D0/x.jpg",
                                             "/c/Db",
                                             "/c/D/b/x/y.jpg",
                                             "/c/D/b-c/z/w",
                                             "/c/E/b",
                                             "/c/D/b/x/"};
    std::vector<std::string> expected = walked;
    std::stable_sort(expected.begin(), expected.end());
    // Any walk order, folders met once or several times apart.
    std::vector<std::string> shuffled = walked;
    // A fixed seed repeats the same orders on each run, so a failure can be reproduced with the
    // same library.
    std::mt19937 random(17);
    for (int round = 0; round < 20; ++round) {
        ItemTable any = TableOf(shuffled);
        any.SortByPath();
        EXPECT_EQ(PathsOf(any), expected) << ::testing::PrintToString(shuffled);
        // Shuffling at the end leaves the first round with the order as written above.
        std::shuffle(shuffled.begin(), shuffled.end(), random);
    }
    ItemTable table = TableOf(walked);
    table.SortByPath();

    // "/c/D/zz" is not in the table and must mark nothing. Both tables are sorted by path before
    // the marking.
    ItemTable folders = TableOf({"/c/D/b-c", "/c/D", "/c/D/b", "/c/D/zz"});
    folders.SortByPath();
    table.MarkFolders(folders);
    for (std::size_t index = 0; index < table.size(); ++index) {
        const TableItem& item = table[index];
        const std::string path =
            std::string(table.Folder(item)) + std::string(ItemTable::Name(item));
        // The whole path has to be equal: "/c/D/b/" with its final slash and "/c/Db" stay
        // unmarked.
        EXPECT_EQ(item.isFolder, path == "/c/D/b-c" || path == "/c/D" || path == "/c/D/b") << path;
    }
}

TEST(FxhostLocalTime, WritesIsoTimeWithTheZoneOffset) {
    const char* const zone = std::getenv("TZ");
    // Copied, because the setenv calls below may invalidate the pointer from getenv. After that
    // the pointer serves just to tell an unset variable from an empty one.
    const std::string saved = zone == nullptr ? "" : zone;
    struct Case {
        const char* zone;
        int64_t seconds;
        const char* expected;
    };
    // TZ counts hours west of UTC as positive, the reverse of ISO offsets. "XST-5:45" is therefore
    // +05:45, and 10:12:05 becomes 15:57:05; "YST3:30" is -03:30 and gives 06:42:05. The last two
    // rows go beyond four-digit years: a fifth digit is written out, and a minus sign takes one of
    // the four places.
    const Case cases[] = {
        {"UTC0", 0, "1970-01-01T00:00:00+00:00"},
        {"UTC0", 1718446325, "2024-06-15T10:12:05+00:00"},
        {"XST-5:45", 1718446325, "2024-06-15T15:57:05+05:45"},
        {"YST3:30", 1718446325, "2024-06-15T06:42:05-03:30"},
        {"YST3:30", -1, "1969-12-31T20:29:59-03:30"},
        {"UTC0", 253402300800, "10000-01-01T00:00:00+00:00"},
        {"UTC0", -62198755200, "-001-01-01T00:00:00+00:00"},
    };
    for (const Case& row : cases) {
        setenv("TZ", row.zone, 1);
        // Makes the C library read the changed TZ; not every conversion function does that by
        // itself.
        tzset();
        EXPECT_EQ(LocalIsoTime(row.seconds), row.expected) << row.zone << " " << row.seconds;
    }
    // An unset TZ and an empty one can mean different zones, so a variable that was not set is
    // removed again rather than set to "".
    if (zone == nullptr) {
        unsetenv("TZ");
    } else {
        setenv("TZ", saved.c_str(), 1);
    }
    tzset();
}

}  // namespace
