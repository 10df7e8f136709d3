#include "host/commands.h"
#include "host/import_media.h"
#include "host/source_opening.h"

int RunImport(HostContext& host, const HostOptions& options) {
    const auto destination = CheckDestination(host.out, options.destination);
    if (!destination) return kExitUsage;
    int exitCode = kExitOk;
    auto open = OpenNamedSource(host.manager, host.out, options.source, exitCode);
    if (!open) return exitCode;
    return ImportMedia(host.out, *open, {*destination, options.deleteAfter, options.dryRun});
}
