// Copies every listed file of a source into a destination folder through Acquire, keeping
// each file's path below the volume root.
#pragma once

#include <atomic>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "host/output.h"
#include "host/source_opening.h"

struct ImportSettings {
    std::string destination;  // an existing folder, absolute, without a trailing "/"
    bool deleteAfter = false;
    bool dryRun = false;
    // Card paths to import; empty: every listed file.
    std::set<std::string> only = {};
    // Set from another thread to stop after the current file, as a first Ctrl-C does.
    const std::atomic<bool>* stop = nullptr;
};

// The folder as an absolute path when it exists and is a folder; otherwise reports why.
std::optional<std::string> CheckDestination(Output& out, std::string_view folder);

// The item's path below the volume root, or nullopt when it does not lie below it or holds
// an empty, "." or ".." component (it would land outside the destination).
std::optional<std::string> PathBelowRoot(std::string_view itemPath, std::string_view root);

// Exit status: 0 nothing failed, 1 something failed, 130 interrupted.
int ImportMedia(Output& out, OpenSource& open, const ImportSettings& settings);
