/*
 * Passes tasks from other threads through a locked queue to one thread, which runs them in order
 * and calls an idle function when a period passes without work.
 */
#include "host/client/plugin_worker.h"

bool PluginWorker::Post(Task task) {
    {
        std::lock_guard guard(lock_);
        if (ended_)
            return false;
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
    return true;
}

void PluginWorker::Stop() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
}

void PluginWorker::Run(std::chrono::milliseconds period, const std::function<void()>& idle) {
    std::unique_lock guard(lock_);
    while (true) {
        const bool woken =
            wake_.wait_for(guard, period, [this] { return stopping_ || !tasks_.empty(); });
        if (!woken) {
            guard.unlock();
            idle();
            guard.lock();
            continue;
        }
        // Tasks already queued still run: their callers wait for them.
        if (tasks_.empty()) {
            // Set under the lock that Post takes, so a task is either queued in time to run or
            // refused.
            ended_ = true;
            return;
        }
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        guard.unlock();
        // Runs unlocked, so the task itself may call Post or Stop without deadlock.
        task();
        guard.lock();
    }
}
