// A stick that drops what is written beyond its real capacity, as counterfeit sticks do:
// exFAT through the FUSE driver, on a loop device over a small FUSE file (lossy_disk) that
// claims more than it keeps.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "tests/reliability/real_volume.h"

class LossyStick {
  public:
    static constexpr int kClaimedMib = 64;
    static constexpr int kRealMib = 16;

    // `program`: the lossy_disk executable.
    explicit LossyStick(std::string program) : program_(std::move(program)) {}
    ~LossyStick() { Unmount(); }

    // Empty, or why no such stick can be made here.
    std::string Missing() const;
    // Makes the stick below `work` and mounts it at `mountPoint`; false on any failure.
    bool Mount(const std::filesystem::path& work, const std::string& mountPoint);
    void Unmount();

  private:
    std::string program_;
    FuseMount disk_;
    std::unique_ptr<LoopDevice> loop_;
    FuseMount exfat_;
};
