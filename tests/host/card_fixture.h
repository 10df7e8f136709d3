// A camera card in a temporary folder, mounted as a removable FAT volume in a fixture system
// root: three media files, and what must never be listed next to them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/host/fxhost_runner.h"
#include "tests/support/temp_dir.h"

struct FixtureFile {
    std::string relative;  // below the card root
    std::string contents;
    int64_t modified;  // seconds since 1970
};

class CardFixture {
  public:
    static constexpr const char* kLabel = "TESTCARD";

    // `removable` false: the same volume on a fixed disk, which no host may see. `folder` is
    // the mount point's last component.
    explicit CardFixture(bool removable = true, const std::string& folder = kLabel);

    std::string card() const { return card_.string(); }
    const std::filesystem::path& cardPath() const { return card_; }
    std::filesystem::path Dest(const std::string& relative = "dest");
    FxhostPlace place() const { return {systemRoot_, work_.path()}; }
    const std::filesystem::path& work() const { return work_.path(); }

    // The serial number the card's file system was formatted with, as the system shows it.
    void SetSerial(const std::string& serial);
    // Another file on the card, listed from the next run on.
    void AddFile(const std::string& relative, const std::string& contents, int64_t modified);
    // A file of `size` bytes that takes no room on the disk (a hole), for long copies.
    void AddLargeFile(const std::string& relative, uint64_t size);

    static const std::vector<FixtureFile>& Media();
    // On the card but never listed with the default formats.
    static const std::vector<FixtureFile>& Others();

  private:
    TempDir work_;
    std::filesystem::path card_;
    std::filesystem::path systemRoot_;
    bool removable_;
};

std::string ReadFile(const std::filesystem::path& path);
// Bytes that differ from the card's own for every seed.
std::string PatternBytes(std::size_t size, unsigned seed);
int64_t ModifiedSeconds(const std::filesystem::path& path);
