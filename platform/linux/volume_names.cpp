// platform/linux/: the only place that calls the operating system.
#include "platform/linux/volume_names.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "platform/linux/block_probe.h"
#include "platform/linux/outside_text.h"

namespace fs = std::filesystem;

VolumeNames::VolumeNames(fs::path root) : root_(std::move(root)) {}

bool VolumeNames::LabelOf(const std::string& deviceName, std::string& label) {
    if (!linksRead_)
        ReadLabelLinks();
    const auto found = labelByDevice_.find(deviceName);
    if (found != labelByDevice_.end()) {
        label = found->second;
        return true;
    }
    return ProbeSuperblockTag(root_ / "dev" / deviceName, "LABEL", label);
}

void VolumeNames::ReadLabelLinks() {
    linksRead_ = true;
    const fs::path folder = root_ / "dev/disk/by-label";
    const fs::path devFolder = (root_ / "dev").lexically_normal();
    std::error_code error;
    std::vector<fs::path> links;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        links.push_back(it->path());
    // Directory order is arbitrary; sorting makes the choice among duplicate labels stable.
    std::sort(links.begin(), links.end());

    for (const fs::path& link : links) {
        const fs::path target = fs::read_symlink(link, error);
        if (error || target.empty())
            continue;
        // Targets are taken lexically, below the root: no link leads out of it.
        const fs::path resolved =
            target.is_absolute() ? root_ / target.relative_path() : folder / target;
        const fs::path device = resolved.lexically_normal();
        if (device.parent_path() != devFolder)
            continue;
        labelByDevice_.emplace(device.filename().string(),
                               DecodeUdevLabel(link.filename().string()));
    }
}
