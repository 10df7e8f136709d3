// Makes the page's thumbnails on a pool of a few threads. Those the page asks for go first;
// those of a page of items just handed out, which the page is about to ask for, are made
// meanwhile behind them. A thumbnail asked for while it is being made is waited for, never
// made twice.
#pragma once

#include <cstddef>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host/console/worker_pool.h"
#include "host/metadata/thumb_cache.h"

struct ThumbRequest {
    std::string key;   // ThumbCache::Key of the file
    std::string path;  // the card file
};

class ThumbMaker {
  public:
    // With no thread to be had, each Get makes its thumbnail itself and nothing is prefetched.
    ThumbMaker(ThumbCache& cache, std::size_t threads);
    ~ThumbMaker();  // what is still queued is dropped; those waiting get ""
    ThumbMaker(const ThumbMaker&) = delete;
    ThumbMaker& operator=(const ThumbMaker&) = delete;

    // The JPEG, or "" for a file that has no usable preview.
    std::string Get(const ThumbRequest& request);
    // Returns at once; made after every thumbnail asked for by Get.
    void Prefetch(const std::vector<ThumbRequest>& requests);

  private:
    struct Work {
        std::string path;
        std::promise<std::string> done;
        std::shared_future<std::string> result;
        bool started = false;
        bool asked = false;       // a Get has queued it ahead of the guesses
        bool lookInCache = true;  // false when its asker has just looked there
    };

    // With the lock held: the key's work, queued ahead of the guesses when `asked`.
    std::shared_future<std::string> Queue(const ThumbRequest& request, bool asked);
    // A pool task: makes the key's work unless another task for it came first.
    void MakeQueued(const std::string& key);
    std::string Make(const ThumbRequest& request, bool lookInCache);

    ThumbCache& cache_;
    std::mutex lock_;
    std::map<std::string, Work> works_;  // queued or being made
    bool stopping_ = false;
    WorkerPool pool_;  // last: joined before the rest its tasks use goes
};

// As many threads as the machine has cores, within what a page asks for at once.
std::size_t ThumbThreads();
