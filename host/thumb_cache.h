// Thumbnails kept on disk between runs, keyed by the card file's identity (path, size and
// modification time), so a changed file gets a new one. The folder is kept below a size bound
// by removing the least recently used.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

class ThumbCache {
  public:
    // An empty folder: no cache, every thumbnail is made afresh.
    ThumbCache(std::filesystem::path folder, uint64_t limitBytes);

    static std::string Key(const std::string& path, uint64_t size, int64_t modified);

    // What was put under the key: "" records a file that has no usable preview.
    std::optional<std::string> Get(const std::string& key);
    void Put(const std::string& key, const std::string& data);

  private:
    void Trim();  // under lock_

    std::filesystem::path folder_;
    uint64_t limit_;
    uint64_t used_ = 0;
    std::mutex lock_;
};

// $XDG_CACHE_HOME/usbsource/thumbs, or ~/.cache/usbsource/thumbs; empty when neither is set.
std::filesystem::path DefaultThumbFolder();
