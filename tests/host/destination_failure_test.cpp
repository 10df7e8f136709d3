// A destination that cannot take the import: refused before copying when it is too small,
// stopped with one message when it fills up or refuses writes, and nothing half-copied.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include "tests/host/card_fixture.h"
#include "tests/host/import_json.h"

namespace fs = std::filesystem;

namespace {

// A small tmpfs of its own, unmounted when the test ends.
class SmallMount {
  public:
    // The whole option string, "ro" included, goes to tmpfs as data, since the flags stay 0. A
    // mount that fails only leaves mounted() false, so each test asks that before it runs fxhost.
    SmallMount(const fs::path& where, const char* options) : where_(where) {
        fs::create_directories(where);
        mounted_ = mount("tmpfs", where.c_str(), "tmpfs", 0, options) == 0;
    }
    ~SmallMount() {
        // MNT_DETACH works even while something still has the mount open. The tests declare this
        // object after the card, so it is destroyed before the fixture whose work folder it lies
        // in.
        if (mounted_)
            umount2(where_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

  private:
    fs::path where_;
    bool mounted_ = false;
};

// Five more files of 200 kB after the card's three: 1.7 MB in all.
void AddBatch(CardFixture& card) {
    for (char name = 'A'; name <= 'E'; ++name) {
        card.AddFile(std::string("DCIM/102TEST/") + name + ".JPG", PatternBytes(200'000, name),
                     1718448000);
    }
}

// Every file under `dest` is whole: equal to the card file it came from. The import's report
// is the only other file there.
void ExpectOnlyWholeCopies(const CardFixture& card, const fs::path& dest) {
    // An empty destination passes, as there is nothing to compare, so a caller that expects copies
    // has to check their number itself.
    for (const auto& entry : fs::recursive_directory_iterator(dest)) {
        const fs::path relative = fs::relative(entry.path(), dest);
        if (!entry.is_regular_file() || relative.begin()->string() == ".usbsource")
            continue;
        // The copies keep the card's folder layout, so one relative path names both the copy and
        // its source. A copy cut short differs and fails here.
        EXPECT_EQ(ReadFile(entry.path()), ReadFile(card.cardPath() / relative)) << relative;
    }
}

// Counts occurrences, not lines: two on one line count twice. Matches may overlap, as "aa" is
// found twice in "aaa".
int Lines(const std::string& text, const std::string& word) {
    int count = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++count;
    return count;
}

TEST(FxhostDestination, TooLittleSpaceIsRefusedWithTheNumbersBeforeAnythingIsCopied) {
    CardFixture card;
    AddBatch(card);
    const fs::path dest = card.work() / "small";
    SmallMount small(dest, "size=1m");
    if (!small.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    const FxhostRun run = RunFxhost({"import", card.card(), dest.string()}, card.place());
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    // A tmpfs of size=1m has 1,048,576 bytes, shown as 1.0 MB, against the 1.7 MB of all eight
    // files.
    EXPECT_NE(
        run.err.find("not enough space in " + dest.string() + ": 1.7 MB to copy, 1.0 MB free"),
        std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("--no-space-check"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("0 copied"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("8 not reached"), std::string::npos) << run.out;
    // Nothing but the report of the refused run.
    for (const auto& entry : fs::directory_iterator(dest))
        EXPECT_EQ(entry.path().filename(), ".usbsource");
}

TEST(FxhostDestination, AFullDestinationStopsTheRunWithOneMessageAndNoPartialFile) {
    CardFixture card;
    AddBatch(card);
    const fs::path dest = card.work() / "small";
    SmallMount small(dest, "size=1m");
    if (!small.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    // The flag skips the check up front, so the copying itself has to run into the limit.
    const FxhostRun run =
        RunFxhost({"import", card.card(), dest.string(), "--no-space-check"}, card.place());
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_EQ(Lines(run.err, "no space left on the destination"), 1) << run.err;
    EXPECT_EQ(Lines(run.err, "failed"), 1) << run.err;
    // Two spaces follow the word here, so the "1 failed, 3 not reached" of the summary does not
    // match.
    EXPECT_EQ(run.out.find("failed  "), std::string::npos) << "failures go to stderr";
    EXPECT_NE(run.out.find("stopped: no space left on the destination"), std::string::npos)
        << run.out;
    // The card's three files take about 0.7 MB, and A.JPG brings them to 0.9 MB. B.JPG would need
    // 1.1 MB and fails, which leaves C, D and E not reached: 4 + 1 + 3 = 8.
    EXPECT_NE(run.out.find("4 copied"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("1 failed, 3 not reached, of 8 files"), std::string::npos) << run.out;
    ExpectOnlyWholeCopies(card, dest);
    EXPECT_FALSE(fs::exists(dest / "DCIM/102TEST/B.JPG"));
}

TEST(FxhostDestination, AReadOnlyDestinationIsRefusedWithOneMessageAndLeavesTheCardWhole) {
    CardFixture card;
    const fs::path dest = card.work() / "readonly";
    // 4 MB is more than the card's three files need, so space cannot be what stops this run.
    SmallMount readOnly(dest, "size=4m,ro");
    if (!readOnly.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    const FxhostRun run =
        RunFxhost({"import", card.card(), dest.string(), "--delete-after", "--json"}, card.place());
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    const auto summary = Summary(run);
    EXPECT_EQ(summary["failed"], 0);
    EXPECT_EQ(summary["notReached"], 3);
    EXPECT_EQ(summary["removed"], 0);
    EXPECT_EQ(summary["stoppedBy"], "the destination is a read-only file system");
    EXPECT_TRUE(FileEvents(run).empty()) << "no file is tried";
    int errors = 0;
    for (const auto& line : run.JsonLines()) errors += line["event"] == "error";
    EXPECT_EQ(errors, 1) << "one message, not one per file nor one for the report" << run.out;
    // With --delete-after, a run that took a refused copy for a finished one would remove these
    // files.
    for (const auto& file : CardFixture::Media())
        EXPECT_EQ(ReadFile(card.cardPath() / file.relative), file.contents) << file.relative;

    const FxhostRun text = RunFxhost({"import", card.card(), dest.string()}, card.place());
    EXPECT_EQ(text.exitCode, 1);
    // Compared as a whole, so one more line on stderr fails the test.
    EXPECT_EQ(text.err, "fxhost: cannot import into " + dest.string() +
                            ": read-only file system\n  Choose a destination that takes writes.\n");
    // This folder does not exist yet, so the run fails at creating it, with a message of its own.
    const FxhostRun below =
        RunFxhost({"import", card.card(), (dest / "new").string()}, card.place());
    EXPECT_EQ(below.exitCode, 1) << "not a usage error" << below.err;
    EXPECT_NE(below.err.find("cannot create the destination " + (dest / "new").string() +
                             ": read-only file system"),
              std::string::npos)
        << below.err;
}

}  // namespace
