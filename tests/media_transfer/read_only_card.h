// A card folder on a file system mounted read-only, as a write-protected card is. Needs the
// right to mount (root in CI); where it is missing, the platform fake below stands in.
#pragma once

#include <string>

#include "platform/linux/linux_file_system.h"

class ReadOnlyCard {
  public:
    explicit ReadOnlyCard(std::string folder);
    ~ReadOnlyCard();
    ReadOnlyCard(const ReadOnlyCard&) = delete;
    ReadOnlyCard& operator=(const ReadOnlyCard&) = delete;

    bool mounted() const { return mounted_; }
    // Makes the mounted file system read-only; files written before stay.
    bool Seal();

  private:
    std::string folder_;
    bool mounted_ = false;
};

// The real file services, except that nothing under `root` may be removed.
class ReadOnlyVolumeFileSystem final : public FileSystem {
  public:
    explicit ReadOnlyVolumeFileSystem(std::string root) : root_(std::move(root)) {}
    bool FileSize(const std::string& path, uint64_t& size) override {
        return real_.FileSize(path, size);
    }
    void WalkTree(const std::string& root, TreeVisitor& visitor) override {
        real_.WalkTree(root, visitor);
    }
    PathState Examine(const std::string& path) override { return real_.Examine(path); }
    bool CopyItem(const std::string& source, const std::string& destination,
                  CopyCheck check) override {
        return real_.CopyItem(source, destination, check);
    }
    bool IsDeletable(const std::string& path) override {
        return path.rfind(root_, 0) != 0 && real_.IsDeletable(path);
    }
    bool RemoveItem(const std::string& path) override {
        return path.rfind(root_, 0) != 0 && real_.RemoveItem(path);
    }

  private:
    std::string root_;
    LinuxFileSystem real_;
};
