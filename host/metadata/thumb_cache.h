// Thumbnails kept on disk between runs, keyed by the card file's identity (path, size and
// modification time), so a changed file gets a new one. The folder is kept below a size bound
// by removing the least recently used. Files are written by a thread of the cache's own, so a
// page's request does not wait for the disk; until then Get finds the thumbnail in memory.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class ThumbCache {
  public:
    // An empty folder: no cache, every thumbnail is made afresh.
    ThumbCache(std::filesystem::path folder, uint64_t limitBytes);
    ~ThumbCache();  // writes what is still pending
    ThumbCache(const ThumbCache&) = delete;
    ThumbCache& operator=(const ThumbCache&) = delete;

    static std::string Key(const std::string& path, uint64_t size, int64_t modified);

    // What was put under the key: "" records a file that has no usable preview.
    std::optional<std::string> Get(const std::string& key);
    void Put(const std::string& key, const std::string& data);
    // Returns once everything put so far is on disk.
    void Flush();

  private:
    void WriteAll();
    void Write(const std::string& key, const std::string& data);
    void Trim(const std::filesystem::path& keep);

    std::filesystem::path folder_;
    uint64_t limit_;
    uint64_t used_ = 0;  // by the writer only, after the constructor
    std::mutex lock_;
    std::condition_variable changed_;
    std::map<std::string, std::string> pending_;  // key -> data, until on disk
    bool writing_ = false;
    bool stopping_ = false;
    std::thread writer_;
};

// $XDG_CACHE_HOME/usbsource/thumbs, or ~/.cache/usbsource/thumbs; empty when neither is set.
std::filesystem::path DefaultThumbFolder();
