// Runs the built fxhost as a user would and captures what it printed.
#pragma once

#include <sys/types.h>

#include <chrono>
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
    uid_t user = 0;                    // not 0: run as this unprivileged user (and its group)
};

FxhostRun RunFxhost(const std::vector<std::string>& arguments, const FxhostPlace& place);

// fxhost started in the background, its stdout and stderr captured; for a test that acts on
// the files while it runs.
class FxhostProcess {
  public:
    FxhostProcess(const std::vector<std::string>& arguments, const FxhostPlace& place);
    ~FxhostProcess();  // kills it if still running
    pid_t pid() const { return pid_; }
    FxhostRun Wait();

  private:
    pid_t pid_ = -1;
    std::filesystem::path capture_;
};

// fxhost on a pseudo-terminal, as a person runs it: what it prints can be awaited, and keys
// (Ctrl-C is "\x03") typed.
class FxhostTerminal {
  public:
    FxhostTerminal(const std::vector<std::string>& arguments, const FxhostPlace& place);
    ~FxhostTerminal();
    // Reads until `text` appeared; false after `timeout`.
    bool WaitFor(const std::string& text, std::chrono::milliseconds timeout);
    void Type(const std::string& keys);
    // Reads to the end; the exit status, or -1 after `timeout` (the process is then killed).
    int Finish(std::chrono::milliseconds timeout);
    const std::string& screen() const { return screen_; }

  private:
    bool ReadSome(std::chrono::milliseconds timeout);

    pid_t pid_ = -1;
    int master_ = -1;
    std::string screen_;
};
