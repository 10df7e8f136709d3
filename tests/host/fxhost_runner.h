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

// Why the built fxhost cannot be run as `user`: not root, or its program or library out of that
// user's reach (a build below a private home folder); empty when it can. For GTEST_SKIP.
std::string WhyFxhostCannotRunAs(uid_t user);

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

// What a running fxhost prints, read as it comes, from a terminal or a pipe.
class FxhostOutputReader {
  public:
    FxhostOutputReader(const FxhostOutputReader&) = delete;
    FxhostOutputReader& operator=(const FxhostOutputReader&) = delete;

    pid_t pid() const { return pid_; }
    // Reads until `text` appeared; false after `timeout`.
    bool WaitFor(const std::string& text, std::chrono::milliseconds timeout);
    // Reads to the end; the exit status, or -1 after `timeout` (the process is then killed).
    int Finish(std::chrono::milliseconds timeout);
    // Everything read so far.
    const std::string& screen() const { return screen_; }
    // Closes the side that reads: a terminal window closed (the kernel then sends SIGHUP), or
    // a pipe's reader gone. Nothing more is read.
    void CloseReading();

  protected:
    FxhostOutputReader() = default;
    ~FxhostOutputReader();  // kills it if still running

    pid_t pid_ = -1;
    int reading_ = -1;

  private:
    bool ReadSome(std::chrono::milliseconds timeout);

    std::string screen_;
};

// fxhost on a pseudo-terminal, as a person runs it: what it prints can be awaited, and keys
// (Ctrl-C is "\x03") typed.
class FxhostTerminal : public FxhostOutputReader {
  public:
    FxhostTerminal(const std::vector<std::string>& arguments, const FxhostPlace& place);
    void Type(const std::string& keys);
};

// fxhost with its stdout into a pipe, as a script that reads its events live runs it; stderr
// goes nowhere. With `capacity` (bytes, a page at least) the pipe holds no more: a test that
// stops reading holds the run in its next write.
class FxhostPipe : public FxhostOutputReader {
  public:
    FxhostPipe(const std::vector<std::string>& arguments, const FxhostPlace& place,
               int capacity = 0);
};
