// The host's own thread beside a running import: it ticks several times a second, so that
// progress is sampled while the plug-in blocks the calling thread in a copy, and it acts at
// once on every request to stop (host/console/interrupt.h).
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

class ProgressThread {
  public:
    using Tick = std::function<void()>;
    using Interrupted = std::function<void(int count)>;

    ProgressThread(std::chrono::milliseconds interval, Tick tick, Interrupted interrupted);
    ~ProgressThread();  // stops and joins
    ProgressThread(const ProgressThread&) = delete;
    ProgressThread& operator=(const ProgressThread&) = delete;

  private:
    void Run();

    std::chrono::milliseconds interval_;
    Tick tick_;
    Interrupted interrupted_;
    std::atomic<bool> stopping_{false};  // the pipe wakes the thread; this flag ends it
    int stopPipe_[2] = {-1, -1};
    std::thread thread_;
};
