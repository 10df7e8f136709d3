#include "host/metadata/thumb_maker.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "host/metadata/thumbnail.h"

namespace {

// A browser fetches six pictures from a server at once.
constexpr std::size_t kMaxThreads = 6;
// Prefetching is a guess at what is shown next: it never runs far ahead of the page.
constexpr std::size_t kMaxQueued = 1000;

}  // namespace

ThumbMaker::ThumbMaker(ThumbCache& cache, std::size_t threads) : cache_(cache) {
    try {
        for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Run(); });
    } catch (const std::system_error&) {
        // No more threads to be had: those made serve, and with none each asker makes its own.
    }
}

ThumbMaker::~ThumbMaker() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    queued_.notify_all();
    for (auto& thread : threads_) thread.join();
    for (auto& [key, work] : works_) work.done.set_value(std::string());
}

std::string ThumbMaker::Get(const ThumbRequest& request) {
    if (threads_.empty())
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
    queued_.notify_one();
    return result.get();
}

void ThumbMaker::Prefetch(const std::vector<ThumbRequest>& requests) {
    if (threads_.empty())
        return;
    {
        std::lock_guard guard(lock_);
        for (const auto& request : requests)
            if (!stopping_ && order_.size() < kMaxQueued)
                Queue(request, false);
    }
    queued_.notify_all();
}

std::shared_future<std::string> ThumbMaker::Queue(const ThumbRequest& request, bool first) {
    auto [found, added] = works_.try_emplace(request.key);
    Work& work = found->second;
    if (added) {
        work.path = request.path;
        work.result = work.done.get_future().share();
        work.lookInCache = !first;
    } else if (!first || work.started) {
        return work.result;
    }
    // Asked for while queued behind guesses: it moves ahead of them.
    if (first)
        order_.push_front(request.key);
    else
        order_.push_back(request.key);
    return work.result;
}

void ThumbMaker::Run() {
    std::unique_lock guard(lock_);
    while (true) {
        queued_.wait(guard, [this] { return stopping_ || !order_.empty(); });
        if (stopping_)
            return;
        const std::string key = order_.front();
        order_.pop_front();
        const auto found = works_.find(key);
        if (found == works_.end() || found->second.started)
            continue;  // a second place in the queue of one already made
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
