// The library runs everything on its caller's thread and is not meant to be entered from two at
// once, so every call into it is queued here and made from the one thread that runs Run().
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>

class PluginWorker {
  public:
    using Task = std::function<void()>;

    // From any thread. The task runs after those queued before it; false once Run() has ended.
    bool Post(Task task);
    // From any thread but the worker's: waits for the task's result.
    template <typename Function>
    auto Call(Function function) -> decltype(function()) {
        std::packaged_task<decltype(function())()> task(std::move(function));
        auto result = task.get_future();
        if (!Post([&task] { task(); }))
            throw std::runtime_error("fxhost is stopping");
        return result.get();
    }

    // Runs tasks until Stop(); `idle` runs whenever no task came for `period`.
    void Run(std::chrono::milliseconds period, const std::function<void()>& idle);
    void Stop();

  private:
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    bool stopping_ = false;
    bool ended_ = false;
};
