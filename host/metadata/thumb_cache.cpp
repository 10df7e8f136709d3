/*
 * Keeps small blobs as .jpg files in one folder, with a map in front of the disk. Put only stores
 * into pending_ and wakes the writer thread, which takes entries out one at a time, stages and
 * renames each file, then trims the folder if it has grown past the limit. Get looks in pending_
 * first and then on disk. lock_ guards pending_ and the two flags, while used_ needs no lock
 * because after construction just the writer touches it. An empty folder_ turns the cache off: no
 * thread runs, Get finds nothing and Put drops its data.
 */
#include "host/metadata/thumb_cache.h"

#include <fmt/format.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Bump when thumbnails are made differently, so old ones are not served.
constexpr int kFormatVersion = 1;

}  // namespace

ThumbCache::ThumbCache(fs::path folder, uint64_t limitBytes)
    : folder_(std::move(folder)), limit_(limitBytes) {
    if (folder_.empty())
        return;
    std::error_code error;
    fs::create_directories(folder_, error);
    if (error) {
        folder_.clear();
        return;
    }
    // Files from earlier runs count towards the limit. This must finish before the thread starts,
    // since used_ is unguarded.
    for (const auto& entry : fs::directory_iterator(folder_, error))
        if (entry.is_regular_file(error))
            used_ += entry.file_size(error);
    writer_ = std::thread([this] { WriteAll(); });
}

ThumbCache::~ThumbCache() {
    {
        // Set under the lock, so the writer cannot miss it between testing its condition and going
        // to sleep.
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (writer_.joinable())
        writer_.join();
}

std::string ThumbCache::Key(const std::string& path, uint64_t size, int64_t modified) {
    // The newlines keep the fields apart: without them path "a1" with size 2 and path "a" with
    // size 12 would give the same text.
    const std::string identity =
        fmt::format("{}\n{}\n{}\n{}", kFormatVersion, path, size, modified);
    const XXH128_hash_t hash = XXH3_128bits(identity.data(), identity.size());
    return fmt::format("{:016x}{:016x}", hash.high64, hash.low64);
}

std::optional<std::string> ThumbCache::Get(const std::string& key) {
    if (folder_.empty())
        return std::nullopt;
    {
        // An entry leaves pending_ only after its write has ended, so one missed here because it
        // was just written is already on disk.
        std::lock_guard guard(lock_);
        if (const auto found = pending_.find(key); found != pending_.end())
            return found->second;
    }
    const fs::path file = folder_ / (key + ".jpg");
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream data;
    data << in.rdbuf();
    // The modification time stands for the last use, which the trimming goes by.
    std::error_code error;
    fs::last_write_time(file, fs::file_time_type::clock::now(), error);
    return data.str();
}

void ThumbCache::Put(const std::string& key, const std::string& data) {
    if (folder_.empty())
        return;
    {
        std::lock_guard guard(lock_);
        pending_.insert_or_assign(key, data);
    }
    changed_.notify_all();
}

void ThumbCache::Flush() {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return pending_.empty() && !writing_; });
}

void ThumbCache::WriteAll() {
    std::unique_lock guard(lock_);
    while (true) {
        changed_.wait(guard, [this] { return stopping_ || !pending_.empty(); });
        if (pending_.empty())
            return;  // stopping, and all is written
        // Stays pending, so Get finds it, until the file is there.
        const auto next = pending_.begin();
        const std::string key = next->first;
        const std::string data = next->second;
        writing_ = true;
        guard.unlock();
        Write(key, data);
        guard.lock();
        writing_ = false;
        // A Put during the unlocked write may have replaced the data; the newer value then stays
        // and is written next. A failed write is dropped too, so Flush and the destructor do not
        // wait on it forever.
        if (const auto done = pending_.find(key); done != pending_.end() && done->second == data)
            pending_.erase(done);
        changed_.notify_all();
    }
}

void ThumbCache::Write(const std::string& key, const std::string& data) {
    const fs::path file = folder_ / (key + ".jpg");
    // Written beside and renamed, so a reader never meets half a thumbnail.
    const fs::path staged = folder_ / fmt::format(".{}.{}", key, gettid());
    {
        std::ofstream out(staged, std::ios::binary | std::ios::trunc);
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        // Closing flushes the buffer, so a full disk may show only now; the check has to come
        // after it.
        out.close();
        if (!out) {
            std::error_code ignored;
            fs::remove(staged, ignored);
            return;
        }
    }
    std::error_code error;
    fs::rename(staged, file, error);
    if (error) {
        fs::remove(staged, error);
        return;
    }
    used_ += data.size();
    if (used_ > limit_)
        Trim(file);
}

void ThumbCache::Trim(const fs::path& keep) {
    struct Entry {
        fs::path path;
        fs::file_time_type used;
        uint64_t size;
    };
    std::vector<Entry> entries;
    std::error_code error;
    uint64_t total = 0;
    for (const auto& entry : fs::directory_iterator(folder_, error)) {
        if (!entry.is_regular_file(error))
            continue;
        const uint64_t size = entry.file_size(error);
        entries.push_back({entry.path(), entry.last_write_time(error), size});
        total += size;
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.used < b.used; });
    // Down to three quarters, so trimming does not come back with every new thumbnail.
    for (const auto& entry : entries) {
        // With a limit of 1000 and files of 400, 400 and 300, removing the oldest 400 leaves 700,
        // under 750, and the loop stops.
        if (total <= limit_ / 4 * 3)
            break;
        // Times tie within the clock's tick: the one just written is never the one to go.
        if (entry.path != keep && fs::remove(entry.path, error))
            total -= entry.size;
    }
    // The fresh count from the folder replaces the running sum.
    used_ = total;
}

fs::path DefaultThumbFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // A relative path is treated as unset, so the folder never depends on the working directory.
    if (cache != nullptr && cache[0] == '/')
        return fs::path(cache) / "usbsource" / "thumbs";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return fs::path(home) / ".cache" / "usbsource" / "thumbs";
    return {};
}
