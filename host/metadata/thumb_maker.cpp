#include "host/metadata/thumb_maker.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <thread>

#include "host/metadata/thumbnail.h"

namespace {

// A browser fetches six pictures from a server at once.
constexpr std::size_t kMaxThreads = 6;
// Prefetching is a guess at what is shown next: it never runs far ahead of the page.
constexpr std::size_t kMaxQueued = 1000;

}  // namespace

ThumbMaker::ThumbMaker(ThumbCache& cache, std::size_t threads) : cache_(cache), pool_(threads) {}

ThumbMaker::~ThumbMaker() {
    std::lock_guard guard(lock_);
    stopping_ = true;
    // Those being made are finished by their thread; the pool's tasks left find nothing to do.
    for (auto work = works_.begin(); work != works_.end();) {
        if (work->second.started) {
            ++work;
            continue;
        }
        work->second.done.set_value(std::string());
        work = works_.erase(work);
    }
}

std::string ThumbMaker::Get(const ThumbRequest& request) {
    if (pool_.Threads() == 0)
        return Make(request, true);
    if (auto cached = cache_.Get(request.key))
        return *cached;
    std::shared_future<std::string> result;
    {
        std::lock_guard guard(lock_);
        if (stopping_)
            return {};
        result = Queue(request, true);
    }
    return result.get();
}

void ThumbMaker::Prefetch(const std::vector<ThumbRequest>& requests) {
    if (pool_.Threads() == 0)
        return;
    std::lock_guard guard(lock_);
    for (const auto& request : requests)
        if (!stopping_ && works_.size() < kMaxQueued)
            Queue(request, false);
}

std::shared_future<std::string> ThumbMaker::Queue(const ThumbRequest& request, bool asked) {
    auto [found, added] = works_.try_emplace(request.key);
    Work& work = found->second;
    if (added) {
        work.path = request.path;
        work.result = work.done.get_future().share();
        work.lookInCache = !asked;
    } else if (!asked || work.asked || work.started) {
        return work.result;
    }
    // Asked for while queued behind guesses: a second task moves ahead of them, and whichever
    // runs first makes it.
    work.asked = asked;
    pool_.Submit([this, key = request.key] { MakeQueued(key); },
                 asked ? WorkerPool::Priority::Waited : WorkerPool::Priority::Spare);
    return work.result;
}

void ThumbMaker::MakeQueued(const std::string& key) {
    std::unique_lock guard(lock_);
    if (stopping_)
        return;
    const auto found = works_.find(key);
    if (found == works_.end() || found->second.started)
        return;  // made by its other task
    found->second.started = true;
    const ThumbRequest request{key, found->second.path};
    const bool lookInCache = found->second.lookInCache;
    guard.unlock();
    std::string thumbnail;
    try {
        thumbnail = Make(request, lookInCache);
    } catch (...) {
        // Out of memory, say: this asker gets the placeholder, the others theirs.
    }
    guard.lock();
    // The map's nodes stay put while others are added: `found` still names this work.
    found->second.done.set_value(thumbnail);
    works_.erase(found);
}

std::string ThumbMaker::Make(const ThumbRequest& request, bool lookInCache) {
    // Prefetched ones may be on disk from an earlier run.
    if (lookInCache) {
        if (auto cached = cache_.Get(request.key))
            return *cached;
    }
    auto thumbnail = RenderThumbnail(request.path);
    // "No preview" is kept only for a file that is there to say so: a card pulled while its
    // thumbnails were queued shows its pictures when it comes back.
    std::error_code error;
    if (!thumbnail && !std::filesystem::is_regular_file(request.path, error))
        return {};
    cache_.Put(request.key, thumbnail.value_or(std::string()));
    return thumbnail.value_or(std::string());
}

std::size_t ThumbThreads() {
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, kMaxThreads);
}
