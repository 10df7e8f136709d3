/*
 * Runs the fxhost program as a child process and hands its output and exit code to the tests. A
 * captured run writes to files that are read once it has ended, while a pipe or a terminal is read
 * as the output comes, into a screen text that only grows. Each way forks, sets up the child's
 * standard streams and ends in ExecFxhost, which sets folder, environment and user. A positive
 * pid_ stands for a child not yet reaped: whoever reaps it sets pid_ to -1, and a destructor that
 * still finds one kills it and waits for it.
 */
#include "tests/host/fxhost_runner.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

// A file that cannot be opened gives an empty string, not an error.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Runs with the same workingDir share one data folder, so a later run finds the history an earlier
// one left.
std::filesystem::path DataHome(const FxhostPlace& place, const std::filesystem::path& fallback) {
    return place.workingDir.empty() ? fallback / "data" : place.workingDir / "data";
}

// In the child: the place's folder, environment and user, then fxhost itself.
[[noreturn]] void ExecFxhost(const std::vector<std::string>& arguments, const FxhostPlace& place,
                             const std::filesystem::path& dataHome) {
    // Failures in the child leave by _exit, which skips the exit handlers and buffered output
    // copied from the test process. The test sees them as exit code 127.
    if (!place.workingDir.empty() && chdir(place.workingDir.c_str()) != 0)
        _exit(127);
    if (place.systemRoot.empty()) {
        // A value inherited from the test's own environment would otherwise reach fxhost.
        unsetenv("USBSOURCE_SYSROOT");
    } else {
        setenv("USBSOURCE_SYSROOT", place.systemRoot.c_str(), 1);
    }
    // The import history of a test stays in its own folders, never the user's.
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    // User 0 means no switch. The groups go first and the user last, because after setuid the
    // process no longer has the right to change its groups.
    if (place.user != 0 &&
        (setgroups(0, nullptr) != 0 || setgid(place.user) != 0 || setuid(place.user) != 0)) {
        _exit(127);
    }
    std::vector<char*> argv = {const_cast<char*>(FXHOST_PATH)};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(FXHOST_PATH, argv.data());
    _exit(127);
}

pid_t StartCaptured(const std::vector<std::string>& arguments, const FxhostPlace& place,
                    const std::filesystem::path& capture) {
    const auto outPath = capture / "stdout";
    const auto errPath = capture / "stderr";
    const auto dataHome = DataHome(place, capture);
    const pid_t child = fork();
    // True in the parent and also when fork failed, where the caller gets -1. Only the child goes
    // on below.
    if (child != 0)
        return child;
    // Opened before ExecFxhost changes the user: mkdtemp's folder is closed to other users, but
    // descriptors already open keep working.
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int none = open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || none < 0)
        _exit(127);
    dup2(none, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    ExecFxhost(arguments, place, dataHome);
}

// A child killed by a signal gives 128 plus its number, so SIGKILL (9) becomes 137. An exit with
// 130 and a death by SIGINT (2) look the same.
int ExitCodeOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

// A line that does not parse, even an empty one, fails the test but is left out, and the lines
// after it are still returned.
std::vector<nlohmann::json> FxhostRun::JsonLines() const {
    std::vector<nlohmann::json> lines;
    std::istringstream text(out);
    for (std::string line; std::getline(text, line);) {
        try {
            lines.push_back(nlohmann::json::parse(line));
        } catch (const nlohmann::json::parse_error& error) {
            ADD_FAILURE() << "not a JSON line: " << line << " (" << error.what() << ")";
        }
    }
    return lines;
}

// Returns an empty string when fxhost can be run as `user`, else the reason why not.
std::string WhyFxhostCannotRunAs(uid_t user) {
    if (geteuid() != 0)
        return "needs root to run fxhost as another user";
    const std::filesystem::path program = FXHOST_PATH;
    const std::filesystem::path library = program.parent_path() / "libusbsource.so";
    // Asked as that user: the kernel's answer, whatever the folders' owners, modes and ACLs.
    const ChildOutcome outcome = RunInChild(
        [&](int) {
            std::string unreachable;
            for (const auto& [path, mode] : {std::pair{program, X_OK}, std::pair{library, R_OK}})
                if (access(path.c_str(), mode) != 0)
                    unreachable += " " + path.string() + ": " + strerror(errno) + ";";
            return unreachable;
        },
        20, user);
    if (!outcome.finished)
        return "could not check as user " + std::to_string(user) + " that fxhost can be reached";
    if (!outcome.output.empty())
        return "the build is out of user " + std::to_string(user) +
               "'s reach, below a folder closed to others:" + outcome.output;
    return "";
}

FxhostRun RunFxhost(const std::vector<std::string>& arguments, const FxhostPlace& place) {
    FxhostProcess process(arguments, place);
    return process.Wait();
}

FxhostProcess::FxhostProcess(const std::vector<std::string>& arguments, const FxhostPlace& place) {
    // An array, not a pointer to a literal, since mkdtemp writes the final name into it.
    char pattern[] = "/tmp/fxhost-run-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        ADD_FAILURE() << "mkdtemp failed";
        return;
    }
    capture_ = pattern;
    pid_ = StartCaptured(arguments, place, capture_);
    if (pid_ < 0)
        ADD_FAILURE() << "cannot run " << FXHOST_PATH;
}

FxhostProcess::~FxhostProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    // The error_code overload does not throw on a failed removal, which matters in a destructor.
    std::error_code ignored;
    if (!capture_.empty())
        std::filesystem::remove_all(capture_, ignored);
}

// Blocks without a time limit. A second call, or one after a failed start, returns a default
// FxhostRun.
FxhostRun FxhostProcess::Wait() {
    FxhostRun run;
    int status = 0;
    if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_)
        return run;
    // The system may give a reaped pid to another process, which the destructor must not kill.
    pid_ = -1;
    run.exitCode = ExitCodeOf(status);
    run.out = ReadAll(capture_ / "stdout");
    run.err = ReadAll(capture_ / "stderr");
    return run;
}

FxhostOutputReader::~FxhostOutputReader() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (reading_ >= 0)
        close(reading_);
}

void FxhostOutputReader::CloseReading() {
    if (reading_ >= 0)
        close(reading_);
    reading_ = -1;
}

// False means timeout, end of output or an error alike. With reading_ at -1, poll ignores the
// descriptor and this only sleeps for the timeout.
bool FxhostOutputReader::ReadSome(std::chrono::milliseconds timeout) {
    pollfd wait{reading_, POLLIN, 0};
    if (poll(&wait, 1, static_cast<int>(timeout.count())) <= 0)
        return false;
    char buffer[4096];
    const ssize_t got = read(reading_, buffer, sizeof buffer);
    if (got <= 0)
        return false;  // the pipe's end, or EIO: the terminal's other side closed
    screen_.append(buffer, static_cast<std::size_t>(got));
    return true;
}

// Searches everything read so far, so text that came before the call counts too. The deadline is
// fixed once, and a slow trickle of output cannot extend it.
bool FxhostOutputReader::WaitFor(const std::string& text, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (screen_.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !ReadSome(left))
            return screen_.find(text) != std::string::npos;
    }
    return true;
}

// Returns the exit code, or -1 when time runs out; the child then stays for the destructor to
// kill.
int FxhostOutputReader::Finish(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end && ReadSome(std::chrono::milliseconds(100))) {
    }
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            pid_ = -1;
            // What the child wrote just before it ended may still be in the pipe or terminal.
            while (ReadSome(std::chrono::milliseconds(0))) {
            }
            return ExitCodeOf(status);
        }
        if (std::chrono::steady_clock::now() >= end)
            return -1;
        // Both the pause between two checks and a drain: a child blocked on a full pipe could
        // never exit if nobody read.
        ReadSome(std::chrono::milliseconds(50));
    }
}

FxhostTerminal::FxhostTerminal(const std::vector<std::string>& arguments,
                               const FxhostPlace& place) {
    const auto dataHome = DataHome(place, std::filesystem::temp_directory_path());
    pid_ = forkpty(&reading_, nullptr, nullptr, nullptr);
    if (pid_ == 0)
        ExecFxhost(arguments, place, dataHome);
    if (pid_ < 0)
        ADD_FAILURE() << "forkpty failed";
}

// The keys arrive as if typed, so "\x03" is Ctrl-C, which a terminal in its usual mode turns into
// SIGINT.
void FxhostTerminal::Type(const std::string& keys) {
    if (write(reading_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        ADD_FAILURE() << "cannot type on the terminal";
}

FxhostPipe::FxhostPipe(const std::vector<std::string>& arguments, const FxhostPlace& place,
                       int capacity) {
    const auto dataHome = DataHome(place, std::filesystem::temp_directory_path());
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return;
    }
    // A small pipe lets a test hold the run: once it is full, the child blocks in its write until
    // someone reads. A capacity of 0 keeps the system's default.
    if (capacity > 0 && fcntl(ends[1], F_SETPIPE_SZ, capacity) < 0)
        ADD_FAILURE() << "cannot set the pipe's size";
    pid_ = fork();
    if (pid_ == 0) {
        const int none = open("/dev/null", O_RDWR);
        if (none < 0)
            _exit(127);
        dup2(none, STDIN_FILENO);
        // The copy made by dup2 does not inherit O_CLOEXEC, so it survives the exec while both
        // original ends close.
        dup2(ends[1], STDOUT_FILENO);
        dup2(none, STDERR_FILENO);
        ExecFxhost(arguments, place, dataHome);
    }
    // While the parent held a write end itself, reading would never reach the end of the output.
    close(ends[1]);
    reading_ = ends[0];
    if (pid_ < 0)
        ADD_FAILURE() << "fork failed";
}
