// EnumSources on a fixture root with 1,000 mount entries, against two references measured in
// the same run: findmnt reading the same table (a separate process), and a bare libmount parse
// of it in this process (the floor for any scan that reads the table).
#include <libmount.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/system_log.h"
#include "plugin/cusb_manager.h"
#include "tests/support/scoped_env.h"
#include "tests/support/sysroot_fixture.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

constexpr int kEntries = 1000;
constexpr int kRemovable = 100;  // listed
constexpr int kFixedFat = 50;    // accepted type, refused by the registry
constexpr int kRounds = 101;

class DiscardingLog final : public SystemLog {
  public:
    void Write(std::string_view) override {}
};

// prefix + number, built so as to dodge a false -Wrestrict of g++ 12 on "literal" + string.
std::string Numbered(const char* prefix, int number) {
    std::string text(prefix);
    text += std::to_string(number);
    return text;
}

// A busy machine: container and snap mounts, a few fixed FAT partitions, many cards.
void BuildFixture(SysrootFixture& root) {
    root.AddDisk("sda", DiskKind::Fixed, {"sda1", "sda2"});
    for (int i = 0; i < kEntries; ++i) {
        const std::string folder = root.MakeMountFolder(Numbered("m", i));
        if (i % 10 == 0 && i / 10 < kRemovable) {
            const std::string disk = Numbered("sd", i);
            root.AddDisk(disk, DiskKind::Removable, {disk + "p1"});
            root.AddMount(Numbered("/dev/sd", i) + "p1", i % 20 == 0 ? "vfat" : "exfat", folder);
        } else if (i % 10 == 5 && i / 10 < kFixedFat) {
            root.AddMount("/dev/sda1", "vfat", folder);
        } else {
            static const char* const kTypes[] = {"ext4", "tmpfs", "squashfs", "overlay", "proc"};
            root.AddMount(Numbered("/dev/loop", i), kTypes[i % 5], folder);
        }
    }
}

// Median wall time of `rounds` calls, in microseconds.
double MedianMicros(int rounds, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::nth_element(times.begin(), times.begin() + rounds / 2, times.end());
    return times[rounds / 2];
}

long ListAll(ISourceManager& manager) {
    IEnumSource* sources = nullptr;
    manager.EnumSources(&sources);
    long count = 0;
    sources->GetCount(&count);
    CPropSource record{};
    record.header.propSize = kSourceRecordSize;
    while (sources->Next(&record.header) == FX_OK) {
    }
    sources->Release();
    return count;
}

bool RunFindmnt(const std::string& table) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"findmnt", "--tab-file",           table.c_str(), "-n",
                          "-o",      "TARGET,SOURCE,FSTYPE", nullptr};
    pid_t child = 0;
    const int rc =
        posix_spawnp(&child, "findmnt", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return rc == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Parses the table and, when asked, stats every mount point: what any scan must do at least.
void ParseOnly(const std::string& table, bool statEach) {
    libmnt_table* parsed = mnt_new_table_from_file(table.c_str());
    libmnt_iter* iter = mnt_new_iter(MNT_ITER_FORWARD);
    libmnt_fs* fs = nullptr;
    struct stat status {};
    while (statEach && mnt_table_next_fs(parsed, iter, &fs) == 0)
        stat(mnt_fs_get_target(fs), &status);
    mnt_free_iter(iter);
    mnt_unref_table(parsed);
}

}  // namespace

int main() {
    TempDir dir;
    SysrootFixture root(dir.path());
    BuildFixture(root);
    const std::string table = root.MountInfoPath().string();
    const ScopedEnv sysroot("USBSOURCE_SYSROOT", root.root().string());
    DiscardingLog log;
    const ScopedService<SystemLog> logGuard(&log);
    CUSBManager manager;

    const long listed = ListAll(manager);
    if (listed != kRemovable) {
        std::fprintf(stderr, "fixture listed %ld sources, expected %d\n", listed, kRemovable);
        return 1;
    }
    const double scan = MedianMicros(kRounds, [&] { ListAll(manager); });
    const double parse = MedianMicros(kRounds, [&] { ParseOnly(table, false); });
    const double parseAndStat = MedianMicros(kRounds, [&] { ParseOnly(table, true); });
    const bool haveFindmnt = RunFindmnt(table);
    const double findmnt = haveFindmnt ? MedianMicros(kRounds / 4, [&] { RunFindmnt(table); }) : 0;

    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("EnumSources, %d mount entries (%ld listed): %.0f us per scan, %.2f us per entry\n",
                kEntries, listed, scan, scan / kEntries);
    std::printf(
        "bare libmount parse of the same table:     %.0f us  (EnumSources / parse = %.2f)\n", parse,
        scan / parse);
    std::printf("parse and stat of every mount point:       %.0f us  (EnumSources / that = %.2f)\n",
                parseAndStat, scan / parseAndStat);
    if (haveFindmnt)
        std::printf(
            "findmnt --tab-file on the same table:      %.0f us  (EnumSources / findmnt = %.2f)\n",
            findmnt, scan / findmnt);
    else
        std::printf("findmnt not found: no process reference\n");
    std::printf("peak resident memory: %ld KiB\n", usage.ru_maxrss);
    return 0;
}
