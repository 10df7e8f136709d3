/*
 * Builds the stick from three layers: a FUSE file that claims 64 MiB and keeps 16, a loop device
 * over it, and exFAT on that device.
 */
#include "tests/reliability/lossy_stick.h"

#include <unistd.h>

#include "tests/reliability/command.h"

std::string LossyStick::Missing() const {
    if (std::string missing = RealVolumesMissing(); !missing.empty())
        return missing;
    if (access(program_.c_str(), X_OK) != 0)
        return "lossy_disk was not built (libfuse-dev, FUSE 2, is missing)";
    return "";
}

bool LossyStick::Mount(const std::filesystem::path& work, const std::string& mountPoint) {
    const std::string diskFolder = (work / "disk-fs").string();
    if (!disk_.Mount({program_, diskFolder, std::to_string(kClaimedMib), std::to_string(kRealMib)},
                     diskFolder))
        return false;
    loop_ = std::make_unique<LoopDevice>(diskFolder + "/disk");
    // Stops at the first step that fails; the layers already up stay until Unmount or the
    // destructor.
    return loop_->attached() && RunOrFail({"mkfs.exfat", "-L", "LOSSY", loop_->path()}) &&
           exfat_.Mount({"mount.exfat-fuse", "-o", "rw", loop_->path(), mountPoint}, mountPoint);
}

void LossyStick::Unmount() {
    // Goes from the top down, because each layer keeps the one below it in use.
    exfat_.Unmount();
    loop_.reset();
    disk_.Unmount();
}
