// A few threads kept for work that a request splits among them: starting threads costs more
// than the small pieces of work they are for (reading one file's date).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
  public:
    explicit WorkerPool(std::size_t threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs work(0) .. work(count - 1) on the pool's threads and the calling one, which does
    // `first` before it helps; returns once every call has returned, then throws what `first`
    // or an item threw. Calls from several threads at once share the pool.
    void ForEach(std::size_t count, const std::function<void(std::size_t)>& work,
                 const std::function<void()>& first = {});

  private:
    void Run();

    std::mutex lock_;
    std::condition_variable queued_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};
