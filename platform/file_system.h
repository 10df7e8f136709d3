// File services the media code relies on. Paths are UTF-8, as the file system takes them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/service.h"

// One entry met by WalkTree. `folder` is the path of the folder that holds it, without a
// trailing "/"; the views are valid only during the visit.
struct TreeEntry {
    std::string_view folder;
    std::string_view name;
    bool attributesRead;  // false: the entry vanished or could not be examined
    bool isFolder;
    int64_t modificationSeconds;  // whole seconds since 1970, fractions dropped
    uint64_t size;
};

class TreeVisitor {
  public:
    virtual void Visit(const TreeEntry& entry) = 0;

  protected:
    ~TreeVisitor() = default;
};

// What an existence test found. Links are followed.
struct PathState {
    bool exists;
    bool isFolder;  // never without `exists`
};

enum class CopyCheck {
    Complete,          // every byte arrived and is durable
    VerifiedOnMedium,  // as Complete, and read back from the medium to equal the source
};

class FileSystem {
  public:
    // Size of the file at `path` (links followed); false when it cannot be examined.
    virtual bool FileSize(const std::string& path, uint64_t& size) = 0;

    // Every entry below `root` once, each folder before its contents, in directory order.
    // Hidden names and everything below them are left out; packages are delivered but not
    // entered; links are delivered as files and never followed. Errors are passed over.
    virtual void WalkTree(const std::string& root, TreeVisitor& visitor) = 0;

    virtual PathState Examine(const std::string& path) = 0;

    // Copies a file or a whole folder to `destination`, which must not exist; never replaces
    // anything and never leaves a partial copy under the destination name. True only when the
    // copy passed `check`; a failed copy leaves nothing behind.
    virtual bool CopyItem(const std::string& source, const std::string& destination,
                          CopyCheck check) = 0;

    virtual bool IsDeletable(const std::string& path) = 0;
    virtual bool RemoveItem(const std::string& path) = 0;

  protected:
    ~FileSystem() = default;
};

template <>
FileSystem& Service<FileSystem>::System();
