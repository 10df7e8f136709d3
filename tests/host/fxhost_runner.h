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
    // The library answered FX_E_NOTIMPL somewhere: a piece it needs has not landed yet.
    bool LibraryLacksPiece() const;
};

struct FxhostPlace {
    std::filesystem::path systemRoot;  // becomes USBSOURCE_SYSROOT; empty: unset
    std::filesystem::path workingDir;  // empty: the test's own
};

FxhostRun RunFxhost(const std::vector<std::string>& arguments, const FxhostPlace& place);

// Skips the current test when the library lacks what the command needed.
#define SKIP_IF_LIBRARY_LACKS_PIECE(run) \
    if ((run).LibraryLacksPiece())       \
    GTEST_SKIP() << "the library answered FX_E_NOTIMPL: " << (run).out << (run).err
