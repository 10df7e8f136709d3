// A few threads kept for work handed to them: starting threads costs more than the small
// pieces of work they are for (reading one file's date, making one thumbnail).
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
    // Waited: someone waits for it. Spare: a guess, run only when no waited task is queued.
    enum class Priority { Waited, Spare };

    // Fewer threads when the system has no more to give; Threads() says how many.
    explicit WorkerPool(std::size_t threads);
    ~WorkerPool();  // runs what is still queued, then joins
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    std::size_t Threads() const { return threads_.size(); }

    // Runs work(0) .. work(count - 1) on the pool's threads and the calling one, which does
    // `first` before it helps; returns once every call has returned, then throws what `first`
    // or an item threw. Calls from several threads at once share the pool.
    void ForEach(std::size_t count, const std::function<void(std::size_t)>& work,
                 const std::function<void()>& first = {});

    // Returns at once; the task runs on a pool thread, after those queued before it with the
    // same priority and after every Waited one. It must not throw. With no thread it is dropped.
    void Submit(std::function<void()> task, Priority priority);

  private:
    void Run();

    std::mutex lock_;
    std::condition_variable queued_;
    std::deque<std::function<void()>> waited_;
    std::deque<std::function<void()>> spare_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};
