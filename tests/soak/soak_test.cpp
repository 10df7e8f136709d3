// 100 rounds of the whole road on a card of 10,000 files, in one process: every object is
// released (each last Release answers 0), the leak checker finds nothing at exit, and the
// resident memory of round 100 stays near that of round 10.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "tests/reliability/card_tree.h"
#include "tests/reliability/fixture_root.h"
#include "tests/reliability/host_road.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

// Freed blocks wait in the address sanitizer's quarantine before reuse; its default of 256 MiB
// would fill over the rounds and hide a flat footprint. A smaller one still catches late uses.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
    return "quarantine_size_mb=16";
}
// The sanitizer runtime's count of bytes in live heap blocks.
extern "C" size_t __sanitizer_get_current_allocated_bytes();

namespace {

constexpr int kFiles = 10000;
constexpr int kRounds = 100;
constexpr int kAcquiredPerRound = 20;  // copies are durable (fsync), so a sample per round
constexpr long kAllowedGrowth = 8L << 20;

long ResidentBytes() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// One round: find the card, open it, list it reading every item, copy a few, release all.
void RunRound(const std::string& mountPoint, const fs::path& destination, int round) {
    TestHost host;
    const auto sources = host.Sources();
    ASSERT_EQ(sources.size(), 1u);
    ASSERT_EQ(sources[0].path, mountPoint);
    FxResult opened;
    auto source = host.Open(mountPoint, opened);
    ASSERT_EQ(opened, FX_OK);
    auto items = host.List(source.get());
    ASSERT_EQ(items.size(), static_cast<size_t>(kFiles));

    const fs::path folder = destination / std::to_string(round);
    fs::create_directories(folder);
    for (int i = 0; i < kAcquiredPerRound; ++i) {
        const auto& item = items[(round * kAcquiredPerRound + i) % kFiles];
        ASSERT_EQ(AcquireItem(item.item.get(), (folder / item.name).string(), false).result, FX_OK);
    }
    fs::remove_all(folder);
    for (auto& item : items) ASSERT_EQ(item.item.Release(), 0);
    EXPECT_EQ(source.Release(), 0);
}

}  // namespace

TEST(SoakTest, HundredRoundsOfTheWholeRoadHoldMemoryFlat) {
    TempDir work;
    const std::string mountPoint = (work.path() / "CARD").string();
    WriteTree(mountPoint, ManyFilesTree(kFiles));
    FixtureRoot root(work.path() / "root");
    root.fixture().AddDisk("sdv", DiskKind::Removable, {"sdv1"});
    root.fixture().AddMount("/dev/sdv1", "vfat", mountPoint);

    long atRound10 = 0;
    size_t heapAtRound10 = 0;
    for (int round = 1; round <= kRounds; ++round) {
        RunRound(mountPoint, work.path() / "out", round);
        if (HasFatalFailure())
            return;
        if (round == 10) {
            atRound10 = ResidentBytes();
            heapAtRound10 = __sanitizer_get_current_allocated_bytes();
        }
    }
    const long atRound100 = ResidentBytes();
    const size_t heapAtRound100 = __sanitizer_get_current_allocated_bytes();
    char figures[256];
    std::snprintf(figures, sizeof figures,
                  "soak: %d rounds over %d files; resident memory %.1f MiB at round 10, %.1f MiB "
                  "at round 100 (%+.1f MiB); live heap %.2f MiB at round 10, %.2f MiB at round "
                  "100\n",
                  kRounds, kFiles, atRound10 / 1048576.0, atRound100 / 1048576.0,
                  (atRound100 - atRound10) / 1048576.0, heapAtRound10 / 1048576.0,
                  heapAtRound100 / 1048576.0);
    std::fputs(figures, stdout);
    // ctest shows a passing test's output to no one; scripts/test prints this file.
    std::ofstream("soak_figures.txt") << figures;
    RecordProperty("resident_round_10", std::to_string(atRound10));
    RecordProperty("resident_round_100", std::to_string(atRound100));
    EXPECT_LT(atRound100 - atRound10, kAllowedGrowth);
    EXPECT_LT(static_cast<long>(heapAtRound100 - heapAtRound10), kAllowedGrowth);
}
