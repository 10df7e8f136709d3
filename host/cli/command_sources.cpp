/*
 * Prints one event for each removable volume that ScanVolumes reports, and fails only when the
 * scan itself does.
 */
#include <fmt/format.h>

#include "host/cli/commands.h"
#include "host/client/source_opening.h"
#include "host/client/volume_scan.h"

int RunSources(HostContext& host) {
    const VolumeScan scan = ScanVolumes(host.manager);
    if (scan.result != FX_OK) {
        host.out.Error("the library could not list the removable volumes", scan.result);
        return kExitFailed;
    }
    for (const auto& volume : scan.volumes) {
        // The name is padded to 16 columns, not cut: a longer one pushes its path to the right.
        host.out.Event(fmt::format("{:<16} {}", volume.name, volume.mountPath),
                       {{"event", "source"}, {"name", volume.name}, {"path", volume.mountPath}});
    }
    // Finding none is an answer, not a failure; people are told how to check.
    if (scan.volumes.empty() && !host.out.json()) {
        host.out.Error("no removable volume found", kNoVolumeHint);
    }
    return kExitOk;
}
