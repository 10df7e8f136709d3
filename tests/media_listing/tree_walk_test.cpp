// The Linux walk below a real folder.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/linux/tree_walk.h"
#include "tests/support/temp_dir.h"

namespace {

// Walks real temporary folders through the FileSystem service and checks the order of entries,
// their attributes, the answer to unreadable or missing folders and the number of descriptors
// held. WalkFrom gives the visitor its root and starts the walk; the visitor stores each entry as
// a Visited and then calls onVisit, through which a test can remove files or count descriptors in
// the middle of a walk. Walk does the same for tests that need only the finished list. The tests
// that lower a limit or change the user do so in a child process through EXPECT_EXIT, so the test
// process keeps its own.
struct Visited {
    std::string folder;
    std::string name;
    bool attributesRead;
    bool isFolder;
    int64_t seconds;
    uint64_t size;
    std::string Path() const { return folder + "/" + name; }
};

// Records each entry with its folder as a whole path: the root and the folder below it.
class RecordingVisitor final : public TreeVisitor {
  public:
    void Visit(const TreeEntry& e) override {
        // With root /t, an entry in folder a/b is recorded under /t/a/b, and one directly in the
        // root under /t, without a trailing slash.
        const std::string folder = e.folder.empty() ? root : root + "/" + std::string(e.folder);
        visited.push_back({folder, std::string(e.name), e.attributesRead, e.isFolder(),
                           e.identity.modifiedSeconds, e.identity.size});
        // The entry is stored before the hook runs, so a hook sees a count of 1 at the first
        // entry.
        if (onVisit)
            onVisit(visited.back());
    }
    std::string root;
    std::vector<Visited> visited;
    std::function<void(const Visited&)> onVisit;
};

void WalkFrom(const std::string& root, RecordingVisitor& visitor) {
    // Visit builds its paths from root, so it must be set before the walk starts.
    visitor.root = root;
    Service<FileSystem>::Get().WalkTree(ItemPlace{root, {}, {}}, visitor);
}

std::vector<Visited> Walk(const std::string& root) {
    RecordingVisitor visitor;
    WalkFrom(root, visitor);
    return visitor.visited;
}

// Counts the entries of /proc/self/fd; the iterator's own descriptor is open at that moment and is
// counted too.
size_t OpenDescriptors() {
    return static_cast<size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

// Names of a folder in the order the directory gives them.
std::vector<std::string> DirectoryOrder(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        // Dot names are left out of the expected order; the iterator already omits . and .. by
        // itself.
        if (name[0] != '.')
            names.push_back(name);
    }
    return names;
}

TEST(TreeWalk, PreOrderInDirectoryOrder) {
    TempDir root;
    for (const char* path : {"b/x/1.jpg", "b/x/2.jpg", "b/3.jpg", "a/4.jpg", "c.jpg", "d/e/f/5"})
        root.WriteFile(path, "data");
    const std::vector<Visited> visited = Walk(root.str());
    // Six files and the folders b, b/x, a, d, d/e and d/e/f make 12; no entry is expected for the
    // root.
    ASSERT_EQ(visited.size(), 12u);
    // Depth first: a folder's contents follow it at once, before its next sibling.
    std::vector<std::string> open = {root.str()};
    std::map<std::string, std::vector<std::string>> namesByFolder;
    // The stack holds the folders from the root down to the current one. After b/x/2.jpg, the
    // entry b/3.jpg pops b/x and finds b on top. A further entry of b/x would then pop everything
    // and fail, because a folder once left must not be returned to.
    for (const Visited& v : visited) {
        while (!open.empty() && open.back() != v.folder) open.pop_back();
        ASSERT_FALSE(open.empty()) << v.Path() << " arrived outside its folder's turn";
        if (v.isFolder)
            open.push_back(v.Path());
        namesByFolder[v.folder].push_back(v.name);
    }
    // Order within a folder depends on the file system, so it is compared with the directory
    // itself and not with a sorted list. A folder that delivered nothing is absent from the map,
    // which the count above catches.
    for (const auto& [folder, names] : namesByFolder)
        EXPECT_EQ(names, DirectoryOrder(folder)) << folder;
}

TEST(TreeWalk, OneExaminationGivesKindTimeAndSize) {
    TempDir root;
    const auto file = root.WriteFile("f.jpg", std::string(321, 'x'));
    root.MakeDir("d");
    std::filesystem::create_symlink("f.jpg", root.path() / "link");
    // The 999999 microseconds tell cutting from rounding: rounded, the time would read 1600000001.
    const timeval times[2] = {{1600000000, 999999}, {1600000000, 999999}};
    ASSERT_EQ(utimes(file.c_str(), times), 0);
    std::map<std::string, Visited> byName;
    for (const Visited& v : Walk(root.str())) byName[v.name] = v;
    ASSERT_EQ(byName.size(), 3u);
    EXPECT_FALSE(byName["f.jpg"].isFolder);
    EXPECT_EQ(byName["f.jpg"].size, 321u);
    EXPECT_EQ(byName["f.jpg"].seconds, 1600000000);
    EXPECT_TRUE(byName["d"].isFolder);
    EXPECT_FALSE(byName["link"].isFolder);
    EXPECT_EQ(byName["link"].size, 5u);  // the link itself: its target text
    for (const auto& [name, v] : byName) EXPECT_TRUE(v.attributesRead) << name;
}

TEST(TreeWalk, EntryVanishingDuringTheWalkIsReportedUnread) {
    TempDir root;
    for (const char* name : {"1.jpg", "2.jpg", "3.jpg", "4.jpg"}) root.WriteFile(name, "x");
    RecordingVisitor visitor;
    // At the first entry, the others go away: their examination comes later and fails.
    visitor.onVisit = [&](const Visited& v) {
        // Which name comes first is up to the directory, so the hook keeps that one, whichever it
        // is, and removes the other three.
        if (visitor.visited.size() == 1)
            for (const char* name : {"1.jpg", "2.jpg", "3.jpg", "4.jpg"})
                if (v.name != name)
                    std::filesystem::remove(root.path() / name);
    };
    WalkFrom(root.str(), visitor);
    // All four are expected although three are gone, so their names must have been read from the
    // folder before the first visit.
    ASSERT_EQ(visitor.visited.size(), 4u);
    EXPECT_TRUE(visitor.visited[0].attributesRead);
    for (size_t i = 1; i < 4; ++i) EXPECT_FALSE(visitor.visited[i].attributesRead) << i;
}

// A chain of `depth` folders, each also holding an empty folder and a file: 3 * depth entries.
void MakeDeepChain(TempDir& root, int depth) {
    std::string relative;
    for (int level = 0; level < depth; ++level) {
        relative += (level == 0 ? "level" : "/level") + std::to_string(level);
        // No level folder is made on its own, so MakeDir has to create the missing parents as
        // well.
        root.MakeDir(relative + "/sub");
        root.WriteFile(relative + "/after.jpg", "a");
    }
}

TEST(TreeWalk, DeepTreesHoldFewDescriptors) {
    TempDir root;
    // Three times as deep as the walk may hold open, so it cannot keep every folder on the path
    // open and must come back to some it has closed.
    constexpr int kDepth = 3 * static_cast<int>(FolderTreeWalk::kMaxOpenFolders);
    MakeDeepChain(root, kDepth);
    const size_t before = OpenDescriptors();
    size_t most = 0;
    RecordingVisitor visitor;
    // Sampled at each entry, because the peak is gone once the walk has returned.
    visitor.onVisit = [&](const Visited&) { most = std::max(most, OpenDescriptors()); };
    WalkFrom(root.str(), visitor);
    EXPECT_EQ(visitor.visited.size(), static_cast<size_t>(3 * kDepth));
    EXPECT_LE(most, before + FolderTreeWalk::kMaxOpenFolders + 1);  // +1: /proc/self/fd
    EXPECT_EQ(OpenDescriptors(), before);
    size_t files = 0;
    // One file per level shows that a folder resumed after its deeper levels loses none of its own
    // entries.
    for (const Visited& v : visitor.visited) files += v.name == "after.jpg" ? 1 : 0;
    EXPECT_EQ(files, static_cast<size_t>(kDepth));
}

// Exit status of a child process: 0 when the walk listed `expected` entries.
[[noreturn]] void WalkUnderTightLimit(const std::string& root, size_t expected) {
    // The limit bounds descriptor numbers, not their count. With only 0 to 2 open, OpenDescriptors
    // gives 4, the limit becomes 8, and 3 to 7 are left for 40 nested folders.
    const rlim_t limit = static_cast<rlim_t>(OpenDescriptors() + 4);
    const rlimit tight{limit, limit};
    // Status 2 marks a failed setup, apart from 1 for a wrong listing.
    if (setrlimit(RLIMIT_NOFILE, &tight) != 0)
        _exit(2);
    _exit(Walk(root).size() == expected ? 0 : 1);
}

// With almost no descriptors left to the process, the walk gives up its shallow ones and
// still lists everything.
TEST(TreeWalk, DeepTreeUnderATightDescriptorLimit) {
    TempDir root;
    MakeDeepChain(root, 40);
    EXPECT_EXIT(WalkUnderTightLimit(root.str(), 120), ::testing::ExitedWithCode(0), "");
}

[[noreturn]] void WalkAsUnprivilegedUser(const std::string& root,
                                         const std::vector<std::string>& expected) {
    // The group goes first: once the user is changed, the process may no longer change its group.
    // A process that is not root runs as it is.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
        _exit(2);
    std::vector<std::string> names;
    for (const Visited& v : Walk(root)) names.push_back(v.name);
    // Sorted because directory order is not fixed; callers must pass `expected` sorted too.
    std::sort(names.begin(), names.end());
    _exit(names == expected ? 0 : 1);
}

// Root may read any folder; an unprivileged user may not, so the case runs as one.
TEST(TreeWalk, UnopenableFolderIsListedAndPassedOver) {
    TempDir root;
    root.WriteFile("locked/secret.jpg", "s");
    root.WriteFile("open/seen.jpg", "o");
    // The empty path is the root itself, which the other user must also be able to enter.
    for (const char* path : {"", "open", "open/seen.jpg"})
        std::filesystem::permissions(root.path() / path, std::filesystem::perms::all);
    std::filesystem::permissions(root.path() / "locked", std::filesystem::perms::none);
    EXPECT_EXIT(WalkAsUnprivilegedUser(root.str(), {"locked", "open", "seen.jpg"}),
                ::testing::ExitedWithCode(0), "");
}

TEST(TreeWalk, RootThatCannotBeWalkedDeliversNothing) {
    TempDir root;
    root.WriteFile("file", "x");
    // A root that is a file must not be delivered as an entry of its own.
    for (const std::string& path : {root.str() + "/missing", root.str() + "/file", std::string()})
        EXPECT_TRUE(Walk(path).empty()) << path;
}

}  // namespace
