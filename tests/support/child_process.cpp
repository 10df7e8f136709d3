/*
 * Forks a child joined to the parent by a pipe, runs the given body in it and collects what it
 * writes until the pipe closes; the exit status then decides whether the run counts as finished.
 * Inside the child, the body can send progress lines and cut itself off from the parent's mounts.
 * Waiting for a process by its number works apart from this and reaps nothing.
 */
#include "tests/support/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sched.h>
#include <sys/mount.h>

#include <array>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// A pipe may take only part of the text at a time; an error other than EINTR drops the rest
// silently.
void WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return;
        done += static_cast<size_t>(wrote);
    }
}

[[noreturn]] void RunBody(const std::function<std::string(int)>& body, unsigned seconds,
                          std::optional<uid_t> user, int out) {
    // The default action of SIGALRM ends the child: a hang becomes a finished=false outcome.
    signal(SIGALRM, SIG_DFL);
    // Started before the change of user, so one limit covers that and the body; 0 would mean no
    // limit.
    alarm(seconds);
    // Groups go first, since after setuid the child would lack the right to change them.
    if (user && (setgroups(0, nullptr) != 0 || setgid(*user) != 0 || setuid(*user) != 0))
        _exit(3);
    // Nothing may leave the body: the test framework above it belongs to the parent.
    try {
        WriteAll(out, body(out));
    } catch (const std::exception& error) {
        WriteAll(out, std::string("exception: ") + error.what() + "\n");
        _exit(4);
    } catch (...) {
        _exit(4);
    }
    // _exit skips the exit handlers and stdio buffers copied from the parent, which would
    // otherwise run or print twice.
    _exit(0);
}

// A mountinfo field with the kernel's \ooo escapes decoded.
std::string Unescaped(const std::string& field) {
    std::string text;
    for (size_t i = 0; i < field.size(); ++i) {
        // \040 becomes octal 40, a space; a backslash with fewer than three characters after it is
        // kept as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            text += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

// Mount points of this namespace that other tests made.
std::vector<std::string> TestMountPoints() {
    const std::string temp = std::filesystem::temp_directory_path().string() + "/";
    std::vector<std::string> points;
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point, word;
        fields >> id >> parent >> device >> root >> point;
        // The number of optional fields varies, so the lone dash is what tells that the type comes
        // next.
        while (fields >> word && word != "-") {
        }
        std::string type;
        fields >> type;
        const std::string path = Unescaped(point);
        if (type.starts_with("fuse") || path.starts_with(temp))
            points.push_back(path);
    }
    return points;
}

}  // namespace

bool WaitUntilEnded(pid_t pid, std::chrono::milliseconds patience) {
    // The process's own descriptor turns readable when it ends.
    const int process = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (process < 0)
        return errno == ESRCH;
    pollfd ended{process, POLLIN, 0};
    const bool done = poll(&ended, 1, static_cast<int>(patience.count())) > 0;
    close(process);
    return done;
}

void WriteToParent(int out, const std::string& text) {
    WriteAll(out, text);
}

bool EnterPrivateMountNamespace() {
    // Without MS_PRIVATE, the detaching below would spread to the parent's namespace through
    // shared mounts.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr))
        return false;
    // Deepest first; a point already gone with its parent fails harmlessly.
    const std::vector<std::string> points = TestMountPoints();
    for (auto it = points.rbegin(); it != points.rend(); ++it) umount2(it->c_str(), MNT_DETACH);
    return true;
}

ChildOutcome RunInChild(const std::function<std::string(int)>& body, unsigned seconds,
                        std::optional<uid_t> user) {
    ChildOutcome outcome;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return outcome;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        RunBody(body, seconds, user, fds[1]);
    }
    // The parent's own write end must go, or read would never see the end of the pipe. Reading
    // comes before waitpid because a child with more output than the pipe holds would block.
    close(fds[1]);
    std::array<char, 4096> buffer;
    for (ssize_t got; (got = read(fds[0], buffer.data(), buffer.size())) != 0;) {
        if (got > 0)
            outcome.output.append(buffer.data(), static_cast<size_t>(got));
        else if (errno != EINTR)
            break;
    }
    close(fds[0]);
    int status = 0;
    while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by SIGALRM, exit status 3 or 4 and a failed fork all give false.
    outcome.finished = child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return outcome;
}
