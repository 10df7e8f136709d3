/*
 * Runs the fxhost binary's serve command as a child process and reads from its stdout the port and
 * token needed to reach it. The constructor forks, then blocks until a full line arrives, the
 * output ends or the start limit passes. Stop signals the child and Wait reaps it; the destructor
 * goes through both.
 */
#include "tests/serve/serve_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "tests/support/child_process.h"

namespace {

constexpr auto kStartLimit = std::chrono::seconds(20);
constexpr auto kStopLimit = std::chrono::minutes(1);

}  // namespace

ServeProcess::ServeProcess(const std::vector<std::string>& arguments,
                           const std::filesystem::path& systemRoot,
                           const std::filesystem::path& cacheHome) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        setenv("USBSOURCE_SYSROOT", systemRoot.c_str(), 1);
        setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
        setenv("XDG_DATA_HOME", (cacheHome / "data").c_str(), 1);
        std::vector<char*> argv = {const_cast<char*>(FXHOST_PATH), const_cast<char*>("serve")};
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(const_cast<char*>("--json"));
        argv.push_back(nullptr);
        execv(FXHOST_PATH, argv.data());
        // Reached only when execv fails; _exit skips the exit handlers inherited from the test
        // process.
        _exit(127);
    }
    // With this write end left open, read would not see end of file when the child dies early, and
    // the loop would run its full 20 seconds.
    close(pipeFds[1]);
    out_ = pipeFds[0];
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{out_, POLLIN, 0};
        if (poll(&ready, 1, 200) <= 0)
            continue;
        char buffer[512];
        const ssize_t got = read(out_, buffer, sizeof buffer);
        if (got <= 0)
            break;
        line.append(buffer, static_cast<std::size_t>(got));
    }
    // With exceptions off, an empty or cut line parses to a non-object, and port_ and token_ stay
    // as they were.
    const auto event = nlohmann::json::parse(line.substr(0, line.find('\n')), nullptr, false);
    if (event.is_object() && event.value("event", "") == "serving") {
        port_ = event["port"].get<int>();
        const std::string url = event["url"].get<std::string>();
        token_ = url.substr(url.find("token=") + 6);
    }
}

int ServeProcess::Stop(int signal) {
    if (pid_ <= 0)
        return -1;
    kill(pid_, signal);
    return Wait();
}

int ServeProcess::Wait() {
    if (pid_ <= 0)
        return -1;
    const bool byItself = WaitUntilEnded(pid_, kStopLimit);
    if (!byItself)
        kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    // A reaped pid may be reused, so later calls to Stop or Wait must return before signalling it.
    pid_ = -1;
    if (!byItself)
        return -1;
    // Death by signal is reported the shell's way: SIGTERM, 15, gives 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

ServeProcess::~ServeProcess() {
    Stop();
    if (out_ >= 0)
        close(out_);
}
