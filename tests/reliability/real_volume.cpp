/*
 * Builds card images in a work folder, mounts them by running command-line tools, and takes them
 * apart again. An exFAT card is formatted, attached to a loop device and mounted, and its tree is
 * then written through the mount; a FAT card is filled with mcopy before its first mount.
 * FuseMount takes a non-empty mountPoint_ as the sign of a mount, and a non-empty path_ means the
 * same for an attached LoopDevice. A failed format, attach or mount leaves ready() false, so tests
 * check it before they use the card.
 */
#include "tests/reliability/real_volume.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tests/reliability/command.h"

namespace fs = std::filesystem;

namespace {

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// The FUSE driver process serving `mountPoint`: the one whose arguments name it.
pid_t FindDriver(const std::string& mountPoint) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename();
        // Entries such as "self" are no process ids; skipping them also means stoi only sees
        // digits.
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // The kernel separates the arguments with NUL bytes, and a whole argument must match. A
        // process that has ended since the listing gives a stream with nothing to read.
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        for (std::string arg; std::getline(in, arg, '\0');)
            if (arg == mountPoint)
                return std::stoi(pid);
    }
    return -1;
}

void WaitUntilGone(pid_t pid) {
    // Signal 0 only asks whether the process exists. The wait ends after 200 * 10 ms, about two
    // seconds, even if it still does.
    for (int i = 0; i < 200 && kill(pid, 0) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

uint64_t ImageSize(const std::vector<CardFile>& tree) {
    uint64_t data = 0;
    // For 10 MiB of files, 2 * 10 + 32 MiB stays under the floor, so the image gets 64 MiB; 100
    // MiB of files give a little over 232 MiB.
    for (const auto& file : tree) data += file.size;
    // Room for a cluster per file and per folder on top of the data itself.
    return std::max<uint64_t>(64 << 20, 2 * data + tree.size() * 16384 + (32 << 20));
}

}  // namespace

std::string RealVolumesMissing() {
    if (geteuid() != 0)
        return "not running as root, which loop devices and FUSE mounts need";
    for (const char* device : {"/dev/loop-control", "/dev/fuse"})
        if (access(device, R_OK | W_OK) != 0)
            return std::string(device) + " is missing or not usable";
    return "";
}

fs::path MakeVolumeWorkDir() {
    // The process id lets the cleanup fixture pass over folders of tests still running.
    const std::string name = "usbsource-volume-" + std::to_string(getpid()) + "-XXXXXX";
    // mkdtemp writes the real name over the X's in this buffer, so the string returned is the
    // folder made.
    std::string pattern = (fs::temp_directory_path() / name).string();
    if (mkdtemp(pattern.data()) == nullptr)
        ADD_FAILURE() << "mkdtemp failed";
    return pattern;
}

LoopDevice::LoopDevice(const std::string& image) {
    const auto result = RunCommand({"losetup", "--find", "--show", image});
    if (result.exitCode == 0)
        path_ = Trimmed(result.output);
    else
        ADD_FAILURE() << "losetup failed: " << result.output;
}

LoopDevice::~LoopDevice() {
    if (attached())
        RunCommand({"losetup", "-d", path_});
}

std::string LoopDevice::name() const {
    return fs::path(path_).filename();
}

bool FuseMount::Mount(const std::vector<std::string>& command, const std::string& mountPoint) {
    fs::create_directories(mountPoint);
    if (!RunOrFail(command))
        return false;
    // Set only after the command succeeded, so a failed mount leaves the destructor nothing to
    // undo.
    mountPoint_ = mountPoint;
    return true;
}

void FuseMount::Unmount() {
    if (!mounted())
        return;
    // A folder still open somewhere keeps the mount busy; detach it lazily then.
    if (RunCommand({"fusermount", "-u", mountPoint_}).exitCode != 0)
        RunCommand({"fusermount", "-u", "-z", mountPoint_});
    mountPoint_.clear();
}

pid_t FuseMount::DriverPid() const {
    return mounted() ? FindDriver(mountPoint_) : -1;
}

void FuseMount::KillDriver() {
    const pid_t driver = DriverPid();
    EXPECT_GT(driver, 0) << "no FUSE driver found for " << mountPoint_;
    if (driver > 0) {
        // SIGKILL gives the driver no chance to unmount. mountPoint_ stays set, so Unmount() can
        // still detach the dead mount later.
        kill(driver, SIGKILL);
        WaitUntilGone(driver);
    }
}

void FuseMount::Pull() {
    if (!mounted())
        return;
    // Killed before the detach: a lazy detach alone would let files already open go on working.
    KillDriver();
    RunCommand({"fusermount", "-u", "-z", mountPoint_});
    mountPoint_.clear();
}

RealCard::RealCard(Kind kind, const std::string& label, const std::vector<CardFile>& tree,
                   uint64_t imageBytes)
    : kind_(kind), label_(label), work_(MakeVolumeWorkDir()) {
    image_ = (work_ / "card.img").string();
    // A space, a backslash and a tab: all three are escaped in the mount table.
    mountPoint_ = (work_ / (label + " card\\1\t")).string();
    // resize_file needs an existing file, so an empty one is made first.
    std::ofstream(image_).close();
    fs::resize_file(image_, imageBytes != 0 ? imageBytes : ImageSize(tree));
    if (kind == Kind::Exfat)
        MakeExfat(tree);
    else
        MakeFat(tree);
}

RealCard::~RealCard() {
    // The driver lets go of the loop device before that is detached, and the folder goes last
    // because it holds both the image and the mount point.
    mount_.Unmount();
    loop_.reset();
    std::error_code ignored;
    fs::remove_all(work_, ignored);
}

bool RealCard::MakeExfat(const std::vector<CardFile>& tree) {
    if (!RunOrFail({"mkfs.exfat", "-L", label_, image_}))
        return false;
    loop_ = std::make_unique<LoopDevice>(image_);
    if (!loop_->attached() || !Remount())
        return false;
    WriteTree(mountPoint_, tree);
    return true;
}

bool RealCard::MakeFat(const std::vector<CardFile>& tree) {
    const fs::path staging = work_ / "staging";
    WriteTree(staging, tree);
    if (!RunOrFail({"mkfs.fat", "-n", label_, image_}))
        return false;
    // mtools turns UTF-8 names into long names only under a UTF-8 locale.
    for (const auto& top : fs::directory_iterator(staging))
        if (!RunOrFail({"env", "LC_ALL=C.UTF-8", "MTOOLS_SKIP_CHECK=1", "mcopy", "-s", "-i", image_,
                        top.path().string(), "::/"}))
            return false;
    fs::remove_all(staging);
    return Remount();
}

bool RealCard::Remount(bool readOnly, const std::string& moreOptions) {
    // With moreOptions "a,b" a read-only mount gets "ro,a,b".
    const std::string more = moreOptions.empty() ? "" : "," + moreOptions;
    if (kind_ == Kind::Exfat)
        return mount_.Mount(
            {"mount.exfat-fuse", "-o", (readOnly ? "ro" : "rw") + more, loop_->path(), mountPoint_},
            mountPoint_);
    return mount_.Mount({"fusefat", "-o", (readOnly ? "ro" : "rw+") + more, image_, mountPoint_},
                        mountPoint_);
}
