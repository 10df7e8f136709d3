// Reading what fxhost import --json said.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/host/fxhost_runner.h"

// The closing summary event; a test failure when the run did not end with one.
nlohmann::json Summary(const FxhostRun& run);
// The "file" events, in order.
std::vector<nlohmann::json> FileEvents(const FxhostRun& run);
// The file event of `relative`; a test failure when there is none.
nlohmann::json FileEvent(const FxhostRun& run, const std::string& relative);
// The import reports in DEST_DIR/.usbsource/ (beside them lies the folder's lock file).
std::vector<std::filesystem::path> ImportReports(const std::filesystem::path& dest);
