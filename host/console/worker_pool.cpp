#include "host/console/worker_pool.h"

#include <atomic>
#include <exception>
#include <memory>
#include <system_error>

namespace {

// One ForEach: its items are taken one at a time by whoever is free, the caller included.
struct Batch {
    Batch(std::size_t items, const std::function<void(std::size_t)>& function)
        : count(items), work(function) {}

    const std::size_t count;
    const std::function<void(std::size_t)>& work;  // alive until every item is done
    std::atomic<std::size_t> next = 0;
    std::mutex lock;
    std::condition_variable finished;
    std::size_t done = 0;
    std::exception_ptr error;  // the first an item threw

    void TakeItems() {
        for (std::size_t index; (index = next++) < count;) {
            std::exception_ptr thrown;
            try {
                work(index);
            } catch (...) {
                thrown = std::current_exception();
            }
            std::lock_guard guard(lock);
            if (thrown && !error)
                error = thrown;
            if (++done == count)
                finished.notify_all();
        }
        // A helper that came late touches nothing of the caller's.
    }

    // Returns once every item is done, whoever ran it; then throws what an item threw.
    void Wait() {
        std::unique_lock guard(lock);
        finished.wait(guard, [this] { return done == count; });
        if (error)
            std::rethrow_exception(error);
    }
};

}  // namespace

WorkerPool::WorkerPool(std::size_t threads) {
    try {
        for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Run(); });
    } catch (const std::system_error&) {
        // No more threads to be had: those made help, and every caller works its own items.
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    queued_.notify_all();
    for (auto& thread : threads_) thread.join();
}

void WorkerPool::ForEach(std::size_t count, const std::function<void(std::size_t)>& work,
                         const std::function<void()>& first) {
    auto batch = std::make_shared<Batch>(count, work);
    const std::size_t helpers = std::min(threads_.size(), count);
    {
        std::lock_guard guard(lock_);
        for (std::size_t i = 0; i < helpers; ++i)
            waited_.push_back([batch] { batch->TakeItems(); });
    }
    queued_.notify_all();
    std::exception_ptr firstError;
    if (first) {
        try {
            first();
        } catch (...) {
            // Thrown once the items are done: they may use what the caller holds.
            firstError = std::current_exception();
        }
    }
    batch->TakeItems();
    batch->Wait();
    if (firstError)
        std::rethrow_exception(firstError);
}

void WorkerPool::Submit(std::function<void()> task, Priority priority) {
    if (threads_.empty())
        return;
    {
        std::lock_guard guard(lock_);
        (priority == Priority::Waited ? waited_ : spare_).push_back(std::move(task));
    }
    queued_.notify_one();
}

void WorkerPool::Run() {
    std::unique_lock guard(lock_);
    while (true) {
        queued_.wait(guard, [this] { return stopping_ || !waited_.empty() || !spare_.empty(); });
        auto& queue = !waited_.empty() ? waited_ : spare_;
        if (queue.empty())
            return;  // stopping, and nothing is left to run
        auto task = std::move(queue.front());
        queue.pop_front();
        guard.unlock();
        task();
        guard.lock();
    }
}
