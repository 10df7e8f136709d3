// Makes the page's thumbnails on a few threads of its own. Those the page asks for go first;
// those of a page of items just handed out, which the page is about to ask for, are made
// meanwhile behind them. A thumbnail asked for while it is being made is waited for, never
// made twice.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
        bool lookInCache = true;  // false when its asker has just looked there
    };

    // With the lock held: the key's work, queued at the front or the back when new.
    std::shared_future<std::string> Queue(const ThumbRequest& request, bool first);
    void Run();
    std::string Make(const ThumbRequest& request, bool lookInCache);

    ThumbCache& cache_;
    std::mutex lock_;
    std::condition_variable queued_;
    std::deque<std::string> order_;      // keys; a key may appear twice, its work runs once
    std::map<std::string, Work> works_;  // queued or being made
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// As many threads as the machine has cores, within what a page asks for at once.
std::size_t ThumbThreads();
