// Runs the system tools that make, fill, mount and pull the test volumes.
#pragma once

#include <string>
#include <vector>

struct CommandResult {
    int exitCode;        // -1 when the program could not be started or was killed
    std::string output;  // standard output and standard error together
};

CommandResult RunCommand(const std::vector<std::string>& argv);

// Runs the command and records a test failure, with its output, when it does not exit 0.
bool RunOrFail(const std::vector<std::string>& argv);
