// The removal unit on its own, with a stand-in for the library's item: an original goes only
// when every counted copy is proven, and in every other case the item's Delete is never called
// and the card file stays.
#include "host/import/original_removal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "host/client/utf16_text.h"
#include "platform/linux/data_copy.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so comparing with kBytes also fails when
// the original is gone.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Overwrites an existing file in place, so it remains the same file on disk. The temporary stream
// closes at the end of the statement, and the bytes can be read right after.
void WriteAll(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Copies and deletes like the library, and records how it was asked.
class FakeItem final : public IMediaItem {
  public:
    explicit FakeItem(fs::path original) : original_(std::move(original)) {}

    // The reference counts are constants: the item lives on the test's stack, and nothing here
    // destroys it through Release.
    bool QueryInterface(long, void**) override { return false; }
    long AddRef() override { return 0; }
    long Release() override { return 1; }
    FxResult EnumMediaItems(eMediaItemType, IEnumMediaItem**, bool) override {
        return FX_E_NOTIMPL;
    }
    FxResult Acquire(const unsigned short* destination, bool deleteAfter,
                     FxProgressCallback) override {
        std::u16string units;
        // The destination ends at a zero unit. The units are taken one at a time because unsigned
        // short and char16_t are different types, even at the same width.
        for (const unsigned short* unit = destination; *unit != 0; ++unit) units += *unit;
        acquiredWithDelete = deleteAfter;
        ++acquires;
        // Happens before the result is looked at, so a test can have a failed Acquire that still
        // leaves a copy behind.
        if (writeCopy)
            WriteAll(ToUtf8(units), ReadAll(original_));
        if (acquireResult != FX_OK || !deleteAfter)
            return acquireResult;
        // Goes through Delete, so a removal that is part of a move is counted in deletes as well.
        return Delete();
    }
    FxResult Delete() override {
        ++deletes;
        // fs::remove returns false when there is no such file, which the caller sees as a refusal.
        return fs::remove(original_) ? FX_OK : FX_E_ACCESS;
    }
    FxResult GetThumbnailSize(unsigned long&) override { return FX_E_NOTIMPL; }
    FxResult GetThumbnailData(unsigned char**, unsigned long) override { return FX_E_NOTIMPL; }

    // Tests set acquireResult and writeCopy beforehand to choose the outcome; the three fields
    // after them record what was asked.
    FxResult acquireResult = FX_OK;
    bool writeCopy = true;
    bool acquiredWithDelete = false;
    int acquires = 0;
    int deletes = 0;

  private:
    fs::path original_;
};

constexpr const char* kPhoto = "DCIM/100TEST/IMG_0001.JPG";
constexpr const char* kBytes = "the photo's own bytes";

// A card folder with one photo, and a destination folder beside it.
struct TestCard {
    explicit TestCard(std::map<std::string, std::vector<std::string>> entries = {}) {
        dir.MakeDir("dest");
        original = dir.WriteFile("card/" + std::string(kPhoto), kBytes);
        // Opened after the photo is written, since the card folder has to exist by then. The
        // UniqueFd passes the descriptor on to CardEntries.
        card = CardEntries(UniqueFd(open((dir.path() / "card").c_str(), O_RDONLY | O_DIRECTORY)),
                           std::move(entries));
    }
    // Takes size and time from the file as it is at the moment of the call, in the role of the
    // values from a listing. A test that changes the file afterwards has to call this first.
    OpenCardFile Open() const {
        struct stat status {};
        lstat(original.c_str(), &status);
        return card.Open(kPhoto, static_cast<uint64_t>(status.st_size), status.st_mtim.tv_sec);
    }
    fs::path Dest(const std::string& relative) const { return dir.path() / "dest" / relative; }

    // Declared first, so it is built before the other members and destroyed after them: card is
    // gone before the temporary folder is.
    TempDir dir;
    fs::path original;
    CardEntries card;
};

// Each row makes the copies to count; a row that expects a cause expects the original kept.
struct ProofCase {
    const char* name;
    std::function<std::vector<CountedCopy>(const fs::path& root)> copies;
    const char* keptCause;  // a part of it; nullptr: removed
};

// Returns the path it wrote, so a row can make a copy and count it in one expression.
fs::path Copy(const fs::path& to, const std::string& bytes = kBytes) {
    fs::create_directories(to.parent_path());
    WriteAll(to, bytes);
    return to;
}

TEST(OriginalRemoval, RemovesOnlyWhenEveryCountedCopyIsProven) {
    const ProofCase cases[] = {
        {"one equal copy",
         [](const fs::path& root) { return std::vector<CountedCopy>{{Copy(root / "dest/a.JPG")}}; },
         nullptr},
        {"a copy and a backup, both equal",
         [](const fs::path& root) {
             return std::vector<CountedCopy>{{Copy(root / "dest/a.JPG")},
                                             {Copy(root / "backup/a.JPG")}};
         },
         nullptr},
        {"no copy", [](const fs::path&) { return std::vector<CountedCopy>{}; }, "no copy"},
        {"a copy that differs",
         [](const fs::path& root) {
             // As long as the original and different in its last byte, so comparing sizes would
             // not be enough.
             return std::vector<CountedCopy>{{Copy(root / "dest/a.JPG", "the photo's own bytez")}};
         },
         "differs from the card file"},
        {"a copy that is the original through a link",
         [](const fs::path& root) {
             fs::create_symlink(root / "card" / kPhoto, root / "dest/a.JPG");
             return std::vector<CountedCopy>{{root / "dest/a.JPG"}};
         },
         "is on the card itself"},
        {"a copy in a folder that links into the card",
         [](const fs::path& root) {
             // The file made through Copy has the same bytes as the original, so its place on the
             // card is the one thing that rules it out.
             fs::create_symlink(root / "card/DCIM", root / "dest/DCIM");
             Copy(root / "card/DCIM/100TEST/OTHER.JPG");
             return std::vector<CountedCopy>{{root / "dest/DCIM/100TEST/OTHER.JPG"}};
         },
         "is on the card itself"},
        {"a backup that is the first copy through a linked folder",
         [](const fs::path& root) {
             // Both paths lead to a single file through the linked folder; counted as two, they
             // would suggest a backup that does not exist.
             fs::create_symlink(root / "dest", root / "backup");
             return std::vector<CountedCopy>{{Copy(root / "dest/a.JPG")}, {root / "backup/a.JPG"}};
         },
         "is the same file as another of its copies"},
        {"a copy that is a folder",
         [](const fs::path& root) {
             fs::create_directories(root / "dest/a.JPG");
             return std::vector<CountedCopy>{{root / "dest/a.JPG"}};
         },
         "is not a regular file"},
        {"a copy that is missing",
         [](const fs::path& root) { return std::vector<CountedCopy>{{root / "dest/gone.JPG"}}; },
         "cannot be read"},
        {"a copy read back only through a cache",
         [](const fs::path& root) {
             // The hash, the length and the file's device and inode are all taken from the real
             // copy. That leaves the Cache depth as the reason to keep the original.
             const fs::path copy = Copy(root / "dest/a.JPG");
             ReadBack echo;
             uint64_t length = 0;
             const UniqueFd fd(open(copy.c_str(), O_RDONLY));
             HashFile(fd.get(), echo.hash, length);
             echo.length = length;
             echo.depth = ReadBackDepth::Cache;
             struct stat status {};
             lstat(copy.c_str(), &status);
             return std::vector<CountedCopy>{{copy, echo, {status.st_dev, status.st_ino}}};
         },
         "could only be read back through a cache"},
    };
    for (const ProofCase& row : cases) {
        SCOPED_TRACE(row.name);
        // A new card for each row, because rows delete the original or leave links and files in
        // its folders.
        const TestCard card;
        FakeItem item(card.original);
        const OpenCardFile original = card.Open();
        ASSERT_TRUE(original.valid()) << original.cause;
        // The copies are made as the arguments are evaluated, after the original has been opened.
        const RemovalVerdict verdict = OriginalRemoval(card.card).RemoveProven(
            item, kPhoto, original, row.copies(card.dir.path()));
        if (row.keptCause == nullptr) {
            EXPECT_TRUE(verdict.removed) << verdict.keptCause;
            EXPECT_FALSE(fs::exists(card.original));
            continue;
        }
        EXPECT_FALSE(verdict.removed);
        EXPECT_NE(verdict.keptCause.find(row.keptCause), std::string::npos) << verdict.keptCause;
        // Checked beside the verdict, because a verdict of "kept" alone would not show that Delete
        // was left uncalled.
        EXPECT_EQ(item.deletes, 0);
        EXPECT_EQ(ReadAll(card.original), kBytes);
    }
}

// A folder of the card bound elsewhere shows no link on the way, only its file system's place.
TEST(OriginalRemoval, ACopyInABindMountOfTheCardsFolderIsOnTheCard) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to bind a folder of the card elsewhere";
    // A mount namespace of this process's own, so the binding goes with it.
    ASSERT_EQ(unshare(CLONE_NEWNS), 0);
    // A new namespace can still pass mounts on to the one it came from. Making the whole tree
    // private first keeps the binding below from showing up there.
    ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
    const TestCard card;
    const fs::path bound = card.Dest("bound");
    fs::create_directories(bound);
    ASSERT_EQ(
        mount((card.dir.path() / "card/DCIM").c_str(), bound.c_str(), nullptr, MS_BIND, nullptr),
        0);
    // Written through the binding, so the file lands in the card's own 100TEST folder although its
    // path lies under dest.
    const fs::path copy = Copy(bound / "100TEST/OTHER.JPG");
    FakeItem item(card.original);
    const RemovalVerdict verdict =
        OriginalRemoval(card.card).RemoveProven(item, kPhoto, card.Open(), {{copy}});
    // Detached before the checks, so the temporary folder holds no mount when the card is
    // destroyed, whatever the checks find.
    umount2(bound.c_str(), MNT_DETACH);
    EXPECT_FALSE(verdict.removed);
    EXPECT_NE(verdict.keptCause.find("is on the card itself"), std::string::npos)
        << verdict.keptCause;
    EXPECT_EQ(item.deletes, 0);
}

// Changes to the card file between its listing and its removal: each keeps it.
TEST(OriginalRemoval, AChangedCardFileIsKept) {
    // The first change keeps the size and the file but alters the bytes; the second keeps the
    // bytes but puts another file under the name. Comparing just size or just content would miss
    // one of them.
    const std::pair<const char*, std::function<void(const fs::path&)>> changes[] = {
        {"rewritten in place, same size",
         [](const fs::path& file) { WriteAll(file, "THE PHOTO'S OWN BYTES"); }},
        {"replaced under its name",
         [](const fs::path& file) {
             WriteAll(file.string() + ".new", kBytes);
             fs::rename(file.string() + ".new", file);
         }},
        {"removed", [](const fs::path& file) { fs::remove(file); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        const TestCard card;
        FakeItem item(card.original);
        const OpenCardFile original = card.Open();
        const fs::path copy = Copy(card.Dest("a.JPG"));
        // Comes after the original is opened and the copy made, so both belong to the state before
        // the change.
        change(card.original);
        const RemovalVerdict verdict =
            OriginalRemoval(card.card).RemoveProven(item, kPhoto, original, {{copy}});
        EXPECT_FALSE(verdict.removed);
        EXPECT_FALSE(verdict.keptCause.empty());
        EXPECT_EQ(item.deletes, 0);
    }
}

// Two card entries that show as one name: neither is opened, moved or deleted by that name.
TEST(OriginalRemoval, ASharedNameIsCopiedButNeverRemoved) {
    // The map gives one shown name two entries, one of them with a byte that is not UTF-8. On disk
    // there is a single photo; the clash comes from the map alone.
    const TestCard card({{kPhoto, {"DCIM/100TEST/IMG_0001\xFF.JPG", kPhoto}}});
    FakeItem item(card.original);
    const OpenCardFile original = card.Open();
    EXPECT_FALSE(original.valid());
    EXPECT_EQ(original.cause, kSharedNameCause);
    const OriginalRemoval removal(card.card);
    const fs::path target = card.Dest("IMG_0001.JPG");
    RemovalVerdict verdict;
    // The move falls back to a plain copy: the verdict says copied, the library is not asked to
    // delete, and the cause explains why the original stays.
    removal.Move(item, kPhoto, original, target, *ToUtf16(target.string()), nullptr, verdict);
    EXPECT_FALSE(item.acquiredWithDelete);
    EXPECT_TRUE(verdict.copied);
    EXPECT_EQ(verdict.keptCause, kSharedNameCause);
    EXPECT_FALSE(removal.RemoveProven(item, kPhoto, original, {{target}}).removed);
    std::string cause;
    EXPECT_EQ(removal.Delete(item, kPhoto, original, cause), FX_E_ACCESS);
    EXPECT_EQ(cause, kSharedNameCause);
    // Covers the three calls above together: Move, RemoveProven and Delete.
    EXPECT_EQ(item.deletes, 0);
    EXPECT_TRUE(fs::exists(card.original));
}

// The library's verified move, and what each of its answers means for the original.
TEST(OriginalRemoval, AMoveAsksTheLibraryOnlyWhereTheDestinationIsFit) {
    struct MoveCase {
        const char* name;
        bool destinationOnCard;
        FxResult result;
        bool writeCopy;
        bool withDelete, copied, removed;
        const char* keptCause;
    };
    // After FX_E_FAIL the copy at the destination decides the meaning: if it is there, the
    // original changed during copying; if not, the copy itself failed and no cause is given.
    // FX_E_ACCESS with a copy present means that the card refused the removal.
    const MoveCase cases[] = {
        {"sound", false, FX_OK, true, true, true, true, ""},
        {"destination folder links into the card", true, FX_OK, true, false, true, false,
         "its destination is on the card itself"},
        {"original changed while it was copied", false, FX_E_FAIL, true, true, true, false,
         "it changed while it was copied"},
        {"copy failed", false, FX_E_FAIL, false, true, false, false, ""},
        {"removal refused", false, FX_E_ACCESS, true, true, true, false,
         "the card refused the removal"},
    };
    for (const MoveCase& row : cases) {
        SCOPED_TRACE(row.name);
        const TestCard card;
        fs::path folder = card.Dest("DCIM");
        if (row.destinationOnCard)
            fs::create_directory_symlink(card.dir.path() / "card/DCIM", folder);
        else
            fs::create_directories(folder);
        // A name of its own, because in the row where the folder links into the card the copy must
        // not be able to overwrite the photo.
        const fs::path target = folder / "IMG_0001_copy.JPG";
        FakeItem item(card.original);
        item.acquireResult = row.result;
        item.writeCopy = row.writeCopy;
        const OpenCardFile original = card.Open();
        RemovalVerdict verdict;
        OriginalRemoval(card.card).Move(item, kPhoto, original, target, *ToUtf16(target.string()),
                                        nullptr, verdict);
        // One call in each row: a destination on the card changes the delete flag of that call and
        // does not add a second one.
        EXPECT_EQ(item.acquires, 1);
        EXPECT_EQ(item.acquiredWithDelete, row.withDelete);
        EXPECT_EQ(verdict.copied, row.copied);
        EXPECT_EQ(verdict.removed, row.removed);
        // Compared in full, so the rows with an empty cause also show that none was given.
        EXPECT_EQ(verdict.keptCause, row.keptCause);
    }
}

}  // namespace
