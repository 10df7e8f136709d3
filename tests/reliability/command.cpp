/*
 * Runs a program in a forked child and collects its output through a pipe. The parent reads to the
 * end of the output first and only then waits for the exit status; the other way round, a child
 * that fills the pipe would block while the parent waits for it.
 */
#include "tests/reliability/command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>

namespace {

[[noreturn]] void ExecChild(const std::vector<std::string>& argv, int outputFd) {
    dup2(outputFd, STDOUT_FILENO);
    dup2(outputFd, STDERR_FILENO);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails. _exit skips the exit handlers and stream buffers inherited
    // from the test process.
    _exit(127);
}

std::string ReadAll(int fd) {
    std::string text;
    std::array<char, 4096> buffer;
    ssize_t got;
    while ((got = read(fd, buffer.data(), buffer.size())) != 0) {
        if (got > 0)
            text.append(buffer.data(), got);
        else if (errno != EINTR)
            break;
    }
    return text;
}

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& argv) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return {-1, "pipe failed"};
    const pid_t child = fork();
    if (child == 0)
        ExecChild(argv, pipeFds[1]);
    // While the parent holds its own write end, ReadAll would never see the end of the output.
    close(pipeFds[1]);
    CommandResult result{-1, ReadAll(pipeFds[0])};
    close(pipeFds[0]);
    int status = 0;
    // A failed fork or a child killed by a signal leaves the code at -1.
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

bool RunOrFail(const std::vector<std::string>& argv) {
    const auto result = RunCommand(argv);
    if (result.exitCode == 0)
        return true;
    std::string line;
    for (const auto& arg : argv) line += arg + " ";
    ADD_FAILURE() << line << "exited " << result.exitCode << ":\n" << result.output;
    return false;
}
