/*
 * Runs a thread that sleeps in poll until the next tick is due, a signal arrives or the destructor
 * wakes it. Both callbacks run on that thread, so what they touch must last until the destructor
 * has joined it.
 */
#include "host/console/progress_thread.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "host/console/interrupt.h"

ProgressThread::ProgressThread(std::chrono::milliseconds interval, Tick tick,
                               Interrupted interrupted)
    : interval_(interval), tick_(std::move(tick)), interrupted_(std::move(interrupted)) {
    if (pipe2(stopPipe_, O_CLOEXEC) != 0)
        stopPipe_[0] = stopPipe_[1] = -1;
    // Armed before the thread starts, so a second stop request reaches the callback instead of
    // ending the process.
    ArmInterruptWatcher(true);
    thread_ = std::thread([this] { Run(); });
}

ProgressThread::~ProgressThread() {
    // The flag must be set before the wake-up byte, or the thread could wake, find it unset and
    // poll on.
    stopping_ = true;
    const char byte = 0;
    [[maybe_unused]] const auto written = write(stopPipe_[1], &byte, 1);
    thread_.join();
    ArmInterruptWatcher(false);
    close(stopPipe_[0]);
    close(stopPipe_[1]);
}

void ProgressThread::Run() {
    int seen = InterruptCount();
    auto next = std::chrono::steady_clock::now() + interval_;
    for (;;) {
        pollfd waits[2] = {{stopPipe_[0], POLLIN, 0}, {InterruptWakeFd(), POLLIN, 0}};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            next - std::chrono::steady_clock::now());
        // Clamped because poll takes a negative timeout as waiting without end.
        const int ready = poll(waits, 2, static_cast<int>(std::max<long>(left.count(), 0)));
        if (stopping_)
            return;
        if (ready > 0 && (waits[1].revents & POLLIN) != 0)
            DrainInterruptWake();
        // Read after draining: a signal arriving in between leaves the pipe readable again, so the
        // next poll returns at once.
        const int count = InterruptCount();
        if (count != seen) {
            seen = count;
            interrupted_(count);
        }
        if (std::chrono::steady_clock::now() >= next) {
            tick_();
            next = std::chrono::steady_clock::now() + interval_;
        }
    }
}
