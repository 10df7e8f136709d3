// Runs the built fxhost as a user would and captures what it printed.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

struct FxhostRun {
    int exitCode = -1;
    std::string out;
    std::string err;

    // Every stdout line parsed as JSON; a line that is not JSON fails the test.
    std::vector<nlohmann::json> JsonLines() const;
};

struct FxhostPlace {
    std::filesystem::path systemRoot;  // becomes USBSOURCE_SYSROOT; empty: unset
    std::filesystem::path workingDir;  // empty: the test's own
};

FxhostRun RunFxhost(const std::vector<std::string>& arguments, const FxhostPlace& place);
