// Acquire's answers in the order of its tests, and what each leaves behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "tests/media_transfer/transfer_fixture.h"
#include "tests/support/u16.h"
#include "text/transcode.h"

namespace {

// Runs Acquire against a table of sources and destinations and checks the result code, the
// progress calls and the state of the whole test folder. For each row the photo is written first,
// then the row arranges the folder, then the item is made and a snapshot taken; after the call the
// snapshot, edited to what the row expects, must match the folder. The separate tests below cover
// null arguments and what a copy keeps of its source. ProgressRecord is shared static state, so a
// test that copies repeatedly resets it before each round.
const char kPhoto[] = "photo data";

struct AcquireCase {
    const char* label;
    // Runs after the photo is written and before the item is made, so it can also remove or
    // replace the source.
    void (*arrange)(TempDir& dir);
    std::string (*destination)(const std::string& root);
    bool deleteAfter;
    FxResult expected;
    // 0 when Acquire refuses before copying, 1 once a copy was attempted, even if it failed.
    int progressCalls;
};

void Pictures(TempDir& dir) {
    dir.MakeDir("pictures");
}

std::string InPictures(const std::string& root) {
    return root + "/pictures/IMG_0001.JPG";
}

// Lambdas here must capture nothing, since the fields are plain function pointers.
const std::vector<AcquireCase> kCases = {
    {"copies to a free name", Pictures, InPictures, false, FX_OK, 1},
    {"moves with deleteAfter", Pictures, InPictures, true, FX_OK, 1},
    {"file already at the name",
     [](TempDir& dir) { dir.WriteFile("pictures/IMG_0001.JPG", "older"); }, InPictures, true,
     FX_E_EXISTS, 0},
    {"folder already at the name", [](TempDir& dir) { dir.MakeDir("pictures/IMG_0001.JPG"); },
     InPictures, false, FX_E_BADDEST, 0},
    {"trailing slash after a folder", Pictures,
     [](const std::string& root) { return root + "/pictures/"; }, false, FX_E_BADDEST, 0},
    {"parent folder missing", Pictures,
     [](const std::string& root) { return root + "/missing/IMG_0001.JPG"; }, false, FX_E_BADDEST,
     0},
    {"no slash", Pictures, [](const std::string&) { return std::string("IMG_0001.JPG"); }, false,
     FX_E_BADDEST, 0},
    {"only a leading slash", Pictures,
     [](const std::string&) { return std::string("/IMG_0001.JPG"); }, false, FX_E_BADDEST, 0},
    {"empty destination", Pictures, [](const std::string&) { return std::string(); }, false,
     FX_E_BADDEST, 0},
    {"source gone after listing",
     [](TempDir& dir) {
         // The destination folder exists, so the missing source is the only reason left to refuse.
         Pictures(dir);
         unlink((dir.str() + "/card/DCIM/IMG_0001.JPG").c_str());
     },
     InPictures, true, FX_E_NOTFOUND, 0},
    {"parent is a file, copy fails", [](TempDir& dir) { dir.WriteFile("pictures", "x"); },
     InPictures, false, FX_E_FAIL, 1},
    {"source is no regular file, copy fails",
     [](TempDir& dir) {
         Pictures(dir);
         const std::string source = dir.str() + "/card/DCIM/IMG_0001.JPG";
         // mkfifo fails on an existing name, so the photo has to go first.
         unlink(source.c_str());
         mkfifo(source.c_str(), 0644);
     },
     InPictures, true, FX_E_FAIL, 1},
    // 260 units or more: the parent comes from the first 260, the copy uses the whole text.
    {"long name copied whole", Pictures,
     [](const std::string& root) { return root + "/pictures/" + std::string(250, 'n') + ".JPG"; },
     false, FX_OK, 1},
    {"last slash beyond 260 units",
     [](TempDir& dir) { dir.MakeDir("pictures/" + std::string(250, 'f')); },
     [](const std::string& root) {
         // "/pictures/" is 10 units and the folder 250, so the last slash stands at index 260 plus
         // the length of root, outside the first 260 units. The last slash within them is the one
         // after pictures, a folder that exists.
         return root + "/pictures/" + std::string(250, 'f') + "/IMG_0001.JPG";
     },
     true, FX_OK, 1},
    {"last slash beyond 260 units, folder missing", Pictures,
     [](const std::string& root) {
         // The same path without the deep folder: the parent check still sees pictures and passes,
         // so the copy is attempted and fails, giving FX_E_FAIL with one progress call where a
         // short path would give FX_E_BADDEST.
         return root + "/pictures/" + std::string(250, 'f') + "/IMG_0001.JPG";
     },
     false, FX_E_FAIL, 1},
};

class AcquireResultTest : public TransferTest, public ::testing::WithParamInterface<AcquireCase> {};

TEST_P(AcquireResultTest, AnswersAndLeavesOnlyTheCopy) {
    const AcquireCase& row = GetParam();
    dir_.WriteFile("card/DCIM/IMG_0001.JPG", kPhoto);
    row.arrange(dir_);
    const std::string source = Path("card/DCIM/IMG_0001.JPG");
    const std::string destination = row.destination(dir_.str());
    // Taken after arrange: false for the removed source and for the FIFO, whose content must not
    // be read below because opening it could block.
    const bool sourceWasFile = std::filesystem::is_regular_file(source);
    const auto item = MakeItem(Path("card/DCIM"), "IMG_0001.JPG");
    // Taken last before the call, so any difference afterwards is Acquire's doing.
    auto expected = Snapshot(dir_.str());

    EXPECT_EQ(AcquireTo(*item, destination, row.deleteAfter), row.expected);

    EXPECT_EQ(ProgressRecord::calls, row.progressCalls);
    if (row.progressCalls > 0) {
        EXPECT_EQ(ProgressRecord::lastValue, 100);
    }
    if (row.expected == FX_OK) {
        // Snapshot keys are relative to the test folder: with /t as root, /t/pictures/IMG_0001.JPG
        // is cut at 3 and becomes pictures/IMG_0001.JPG.
        expected[destination.substr(dir_.str().size() + 1)] = kPhoto;
        if (row.deleteAfter)
            expected.erase("card/DCIM/IMG_0001.JPG");
    }
    // Nothing else appeared, vanished or changed: no partial copy, no temporary.
    EXPECT_EQ(Snapshot(dir_.str()), expected);
    // Only a successful move may take the source away.
    if (sourceWasFile && !(row.expected == FX_OK && row.deleteAfter)) {
        EXPECT_EQ(ReadFile(source), kPhoto);
    }
    // Holds for the failing rows too: Acquire reports through its result and logs nothing.
    EXPECT_TRUE(log_.lines.empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, AcquireResultTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique, so labels have to stay distinct after this replacement.
                             std::string name = info.param.label;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST_F(TransferTest, NullDestinationIsRefused) {
    dir_.WriteFile("card/IMG_0001.JPG", kPhoto);
    const auto item = MakeItem(Path("card"), "IMG_0001.JPG");
    // deleteAfter is true here to show that a refused move leaves the source in place.
    EXPECT_EQ(item->Acquire(nullptr, true, &ProgressRecord::Record), FX_E_BADDEST);
    EXPECT_EQ(ProgressRecord::calls, 0);
    EXPECT_EQ(ReadFile(Path("card/IMG_0001.JPG")), kPhoto);
}

TEST_F(TransferTest, NullProgressIsAllowed) {
    dir_.WriteFile("card/IMG_0001.JPG", kPhoto);
    const auto item = MakeItem(Path("card"), "IMG_0001.JPG");
    // Covers a refusal first, then a full copy, which gets as far as the point where progress
    // would be reported.
    EXPECT_EQ(item->Acquire(U(u"").c_str(), false, nullptr), FX_E_BADDEST);
    const UString destination = FromUtf8(Path("IMG_0001.JPG"));
    EXPECT_EQ(item->Acquire(destination.c_str(), false, nullptr), FX_OK);
    EXPECT_EQ(ReadFile(Path("IMG_0001.JPG")), kPhoto);
}

// Every byte arrives on both paths, with the source's modification time and mode 0666 less
// the umask.
TEST_F(TransferTest, CopiesEveryByteAndKeepsTimeAndMode) {
    // The umask can only be read by setting it, so it is put back at once.
    const mode_t mask = umask(0);
    umask(mask);
    // An empty file, a single byte, and 9437187 bytes, which is no multiple of any even block
    // size.
    for (const size_t size : {size_t{0}, size_t{1}, (size_t{9} << 20) + 3}) {
        for (const bool deleteAfter : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "size " << size << " deleteAfter " << deleteAfter);
            ProgressRecord::Reset();
            // Each round has its own name, such as 0-copy and 0-move, so no destination is already
            // taken.
            const std::string name = std::to_string(size) + (deleteAfter ? "-move" : "-copy");
            const std::string data = Contents(size, static_cast<unsigned>(size));
            const std::string source = dir_.WriteFile("card/" + name, data).string();
            // Creating the file applied the umask; chmod sets the full 0666.
            chmod(source.c_str(), 0666);
            // Access and modification time differ, so a copy that took the wrong one would show.
            // They are set before the item is made, so that item and file agree.
            const timespec times[2] = {{1000000000, 5}, {1000000001, 123456789}};
            utimensat(AT_FDCWD, source.c_str(), times, 0);
            const auto item = MakeItem(Path("card"), name);

            ASSERT_EQ(AcquireTo(*item, Path(name), deleteAfter), FX_OK);

            EXPECT_EQ(ReadFile(Path(name)), data);
            EXPECT_EQ(Exists(source), !deleteAfter);
            struct stat copy {};
            ASSERT_EQ(stat(Path(name).c_str(), &copy), 0);
            EXPECT_EQ(copy.st_mtim.tv_sec, 1000000001);
            EXPECT_EQ(copy.st_mtim.tv_nsec, 123456789);
            // 07777 drops the file type bits; with a umask of 022 the expected mode is 0644.
            EXPECT_EQ(copy.st_mode & 07777, 0666u & ~mask);
            EXPECT_EQ(ProgressRecord::calls, 1);
        }
    }
}

}  // namespace
