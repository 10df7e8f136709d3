#include "host/worker_pool.h"

#include <atomic>
#include <memory>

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

    void TakeItems() {
        std::size_t ran = 0;
        for (std::size_t index; (index = next++) < count; ++ran) work(index);
        if (ran == 0)
            return;  // came late: nothing of the caller's is touched
        std::lock_guard guard(lock);
        done += ran;
        if (done == count)
            finished.notify_all();
    }
};

}  // namespace

WorkerPool::WorkerPool(std::size_t threads) {
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Run(); });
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
        for (std::size_t i = 0; i < helpers; ++i) tasks_.push_back([batch] { batch->TakeItems(); });
    }
    queued_.notify_all();
    if (first)
        first();
    batch->TakeItems();
    std::unique_lock guard(batch->lock);
    batch->finished.wait(guard, [&] { return batch->done == count; });
}

void WorkerPool::Run() {
    std::unique_lock guard(lock_);
    while (true) {
        queued_.wait(guard, [this] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty())
            return;  // stopping, and nothing is left to help with
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        guard.unlock();
        task();
        guard.lock();
    }
}
