// One function per fxhost command. Each returns the process exit status.
#pragma once

#include "host/command_line.h"
#include "host/output.h"
#include "plugin/contract/fx_interfaces.h"

struct HostContext {
    Output& out;
    ISourceManager& manager;
};

int RunSources(HostContext& host);
int RunList(HostContext& host, const HostOptions& options);
// options.destination has been checked: an existing folder, absolute.
int RunImport(HostContext& host, const HostOptions& options);
int RunDelete(HostContext& host, const HostOptions& options);
// The demo card is in place (see demo_card.h) and options.destination checked, as for
// import; runs sources, list and import on the card.
int RunDemo(HostContext& host, const HostOptions& options, const std::string& cardPath);
// Serves the page until Ctrl-C; options.destination, when given, has been checked.
int RunServe(HostContext& host, const HostOptions& options);
