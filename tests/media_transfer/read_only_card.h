// A card folder on a file system mounted read-only, as a write-protected card is. Needs the
// right to mount (root in CI); where it is missing, the platform fake below stands in.
#pragma once

#include <string>

#include "platform/linux/file_system.h"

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

// The real file services, except that nothing on the volume `root` may be removed.
class ReadOnlyVolumeFileSystem final : public FileSystem {
  public:
    explicit ReadOnlyVolumeFileSystem(std::string root) : root_(std::move(root)) {}
    void WalkTree(const ItemPlace& start, TreeVisitor& visitor) override {
        real_.WalkTree(start, visitor);
    }
    std::unique_ptr<OpenFolder> OpenFolderAt(const ItemPlace& folder) override {
        return real_.OpenFolderAt(folder);
    }
    bool ExamineItem(const ItemPlace& item, FileIdentity& identity) override {
        return real_.ExamineItem(item, identity);
    }
    PathState Examine(const std::string& path) override { return real_.Examine(path); }
    std::unique_ptr<SourceItem> OpenSource(const ItemPlace& item,
                                           const FileIdentity& listed) override;
    Removal RemoveItem(const ItemPlace& item, const FileIdentity& listed) override {
        return OnVolume(item) ? Removal::Refused : real_.RemoveItem(item, listed);
    }

  private:
    bool OnVolume(const ItemPlace& item) const { return item.root.rfind(root_, 0) == 0; }

    std::string root_;
    LinuxFileSystem real_;
};
