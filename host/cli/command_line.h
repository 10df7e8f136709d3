// fxhost's command line: one subcommand with its arguments.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/client/media_listing.h"
#include "host/import/name_conflict.h"

struct HostOptions {
    std::string command;  // sources, list, import, watch, delete, demo, serve
    std::string pluginPath;
    bool json = false;
    std::string source;
    std::string destination;
    std::vector<std::string> paths;
    std::optional<std::string> formats;
    ItemKinds kinds = ItemKinds::Files;
    bool deleteAfter = false;
    bool dryRun = false;
    bool verify = false;
    bool again = false;
    bool noHistory = false;
    std::string historyPath;
    bool noSpaceCheck = false;
    ConflictPolicy onConflict = ConflictPolicy::Rename;
    std::optional<std::string> layout;
    std::string job;
    bool noCompanions = false;
    std::vector<std::string> backups;
    bool now = false;  // watch: import the cards already present too
    int port = 0;      // serve: 0 for any free port
    bool openBrowser = false;
};

struct ParseOutcome {
    std::optional<HostOptions> options;  // nullopt: help shown or usage error reported
    int exitCode = 0;
};

ParseOutcome ParseCommandLine(int argc, char** argv);
