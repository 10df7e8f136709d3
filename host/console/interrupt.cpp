#include "host/console/interrupt.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>

namespace {

// Lock-free atomics: safe to touch from the handler.
std::atomic<int> interrupts{0};
std::atomic<int> firstSignal{0};
std::atomic<int> reloads{0};
std::atomic<bool> watcherArmed{false};
std::atomic<bool> hangupReloads{false};
static_assert(std::atomic<int>::is_always_lock_free);
int wakePipe[2] = {-1, -1};

void Wake() {
    if (wakePipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto written = write(wakePipe[1], &byte, 1);
    }
}

void OnSignal(int signal) {
    const int savedErrno = errno;  // the interrupted code may be about to read it
    if (signal == SIGHUP && hangupReloads) {
        ++reloads;
    } else {
        int none = 0;
        firstSignal.compare_exchange_strong(none, signal);
        if (interrupts.fetch_add(1) + 1 >= 2 && !watcherArmed) {
            std::signal(signal, SIG_DFL);
            std::raise(signal);
            return;
        }
    }
    Wake();
    errno = savedErrno;
}

}  // namespace

void WatchForInterrupt(Hangup hangup) {
    // Installed once: arming it again would reset the count.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    hangupReloads = hangup == Hangup::Reloads;
    if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        wakePipe[0] = wakePipe[1] = -1;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // One at a time: a second signal waits until the first is counted.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, signal);
    // SA_RESTART: the copy in progress is not disturbed by the first.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
    // A reader gone (a pipe into a closed program) fails the write with EPIPE instead.
    std::signal(SIGPIPE, SIG_IGN);
}

bool InterruptRequested() {
    return interrupts != 0;
}

int InterruptCount() {
    return interrupts;
}

int InterruptSignal() {
    return firstSignal;
}

std::string InterruptSignalName() {
    const int signal = firstSignal;
    const char* name = signal == 0 ? nullptr : sigabbrev_np(signal);
    return name == nullptr ? "" : std::string("SIG") + name;
}

int ReloadRequests() {
    return reloads;
}

int InterruptWakeFd() {
    return wakePipe[0];
}

void DrainInterruptWake() {
    char drain[16];
    while (wakePipe[0] >= 0 && read(wakePipe[0], drain, sizeof drain) > 0) {
    }
}

void ArmInterruptWatcher(bool armed) {
    watcherArmed = armed;
}
