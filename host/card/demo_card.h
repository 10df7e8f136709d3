// The demo's sample card: a camera layout in a temporary folder, presented as a removable FAT
// volume through a system root of its own. Everything is removed when the object goes away.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

inline constexpr const char* kDemoLabel = "DEMOCARD";

class DemoCard {
  public:
    // Throws std::filesystem::filesystem_error when the temporary folder cannot be written.
    static std::unique_ptr<DemoCard> Build();
    ~DemoCard();
    DemoCard(const DemoCard&) = delete;
    DemoCard& operator=(const DemoCard&) = delete;

    const std::filesystem::path& card() const { return card_; }
    const std::filesystem::path& systemRoot() const { return systemRoot_; }
    int mediaFiles() const { return mediaFiles_; }
    uint64_t mediaBytes() const { return mediaBytes_; }

  private:
    explicit DemoCard(std::filesystem::path base);

    std::filesystem::path base_;
    std::filesystem::path card_;
    std::filesystem::path systemRoot_;
    int mediaFiles_ = 0;
    uint64_t mediaBytes_ = 0;
};
