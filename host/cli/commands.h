// One function per fxhost command. Each returns the process exit status.
#pragma once

#include <memory>

#include "host/cli/command_line.h"
#include "host/client/host_formats.h"
#include "host/client/source_opening.h"
#include "host/client/volume_scan.h"
#include "host/console/output.h"
#include "host/history/import_history.h"
#include "host/import/import_settings.h"
#include "plugin/contract/fx_interfaces.h"

struct HostContext {
    Output& out;
    ISourceManager& manager;
    const std::vector<HostFormat>& formats;  // as declared to the library
};

// The history the options name; nullptr with `ok` true under --no-history, with `ok` false
// after reporting why it cannot be opened.
std::unique_ptr<ImportHistory> OpenHistory(Output& out, const HostOptions& options, bool& ok);
// Whether the library still offers the card and its root is there.
bool CardPresent(ISourceManager& manager, const VolumeInfo& volume);

// The import the options ask for, on the formats declared to the library.
ImportSettings ImportSettingsFrom(const HostOptions& options, const HostContext& host);

int RunSources(HostContext& host);
int RunList(HostContext& host, const HostOptions& options);
// options.destination has been checked: an existing folder, absolute.
int RunImport(HostContext& host, const HostOptions& options);
// Imports every card that appears, as RunImport would, until Ctrl-C or SIGTERM.
int RunWatch(HostContext& host, const HostOptions& options);
// Imports one opened card with the import options, once DEST_DIR and the backup folders are
// judged safe for it (see destination_check.h).
int ImportCard(HostContext& host, const HostOptions& options, OpenSource& open);
int RunDelete(HostContext& host, const HostOptions& options);
// The demo card is in place (see demo_card.h) and options.destination checked, as for
// import; runs sources, list and import on the card.
int RunDemo(HostContext& host, const HostOptions& options, const std::string& cardPath);
// Serves the page until Ctrl-C, SIGTERM or SIGHUP; options.destination, when given, has been
// checked.
int RunServe(HostContext& host, const HostOptions& options);
