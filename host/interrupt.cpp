#include "host/interrupt.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

namespace {

// Lock-free atomics: safe to touch from the handler.
std::atomic<int> interrupts{0};
std::atomic<bool> watcherArmed{false};
static_assert(std::atomic<int>::is_always_lock_free);
int wakePipe[2] = {-1, -1};

void OnInterrupt(int signal) {
    if (interrupts.fetch_add(1) + 1 >= 2 && !watcherArmed) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    if (wakePipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto written = write(wakePipe[1], &byte, 1);
    }
}

}  // namespace

void WatchForInterrupt() {
    // Installed once: arming it again would reset the count of Ctrl-Cs.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        wakePipe[0] = wakePipe[1] = -1;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // SA_RESTART: the copy in progress is not disturbed by the first.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}

bool InterruptRequested() {
    return interrupts != 0;
}

int InterruptCount() {
    return interrupts;
}

int InterruptWakeFd() {
    return wakePipe[0];
}

void ArmInterruptWatcher(bool armed) {
    watcherArmed = armed;
}
