// Real FAT and exFAT volumes for tests: an image file, for exFAT a loop device, and a FUSE
// driver mounting it. Everything is undone by the destructors, also when a test fails; the
// ctest cleanup fixture (cleanup_volumes.sh) catches what a crashed test left behind.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/reliability/card_tree.h"

// Why loop and FUSE volumes cannot be made on this machine; empty when they can.
std::string RealVolumesMissing();

// A fresh folder below the temporary folder, named as the cleanup fixture expects.
std::filesystem::path MakeVolumeWorkDir();

class LoopDevice {
  public:
    explicit LoopDevice(const std::string& image);
    ~LoopDevice();
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    bool attached() const { return !path_.empty(); }
    const std::string& path() const { return path_; }  // /dev/loopN
    std::string name() const;                          // loopN

  private:
    std::string path_;
};

// A FUSE driver serving `mountPoint`. Pull() kills the driver, which is what the kernel sees
// when a card leaves the slot: every access from then on fails.
class FuseMount {
  public:
    FuseMount() = default;
    ~FuseMount() { Unmount(); }
    FuseMount(const FuseMount&) = delete;
    FuseMount& operator=(const FuseMount&) = delete;

    bool Mount(const std::vector<std::string>& command, const std::string& mountPoint);
    void Unmount();
    void Pull();
    // Kills the driver but leaves its entry in the mount table, as when nothing cleans up
    // after a pulled card: every access then fails with "not connected".
    void KillDriver();
    // The driver's process; -1 when there is none.
    pid_t DriverPid() const;
    bool mounted() const { return !mountPoint_.empty(); }

  private:
    std::string mountPoint_;
};

// A card of either kind with its camera tree, mounted at work/LABEL-with-a-space.
class RealCard {
  public:
    enum class Kind { Exfat, Fat };
    // `imageBytes` 0 sizes the image to hold the tree with room to spare.
    RealCard(Kind kind, const std::string& label, const std::vector<CardFile>& tree,
             uint64_t imageBytes = 0);
    ~RealCard();

    bool ready() const { return mount_.mounted(); }
    const std::filesystem::path& workDir() const { return work_; }
    const std::string& mountPoint() const { return mountPoint_; }
    const std::string& label() const { return label_; }
    const LoopDevice* loop() const { return loop_.get(); }

    void Unmount() { mount_.Unmount(); }
    void Pull() { mount_.Pull(); }
    void KillDriver() { mount_.KillDriver(); }
    pid_t DriverPid() const { return mount_.DriverPid(); }
    // Read-only: as a write-protected card. `moreOptions`: further mount options of the
    // driver, comma-separated.
    bool Remount(bool readOnly = false, const std::string& moreOptions = "");

  private:
    bool MakeExfat(const std::vector<CardFile>& tree);
    bool MakeFat(const std::vector<CardFile>& tree);

    Kind kind_;
    std::string label_;
    std::filesystem::path work_;
    std::string image_;
    std::string mountPoint_;
    std::unique_ptr<LoopDevice> loop_;
    FuseMount mount_;
};

inline void PrintTo(RealCard::Kind kind, std::ostream* out) {
    *out << (kind == RealCard::Kind::Exfat ? "exFAT" : "FAT");
}
