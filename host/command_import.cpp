/*
 * Opens the named source and passes it to the import with the user's options, returning whichever
 * exit status results.
 */
#include "host/commands.h"
#include "host/import_media.h"
#include "host/source_opening.h"

int RunImport(HostContext& host, const HostOptions& options) {
    int exitCode = kExitOk;
    auto open = OpenNamedSource(host.manager, host.out, options.source, exitCode);
    if (!open)
        return exitCode;
    return ImportMedia(host.out, *open, {options.destination, options.deleteAfter, options.dryRun});
}
