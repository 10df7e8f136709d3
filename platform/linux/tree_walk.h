// The walk below a volume root.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

// One pre-order walk below a root through folder descriptors: each folder's names are read in
// one go, then every name is examined with one fstatat relative to its folder. Names that
// begin with "." and folders that FAT's attributes hide are left out with all below them. At most
// kMaxOpenFolders descriptors are held; shallower folders give theirs up on deep trees and get
// them back through ".." of their child on the way up.
class FolderTreeWalk {
  public:
    explicit FolderTreeWalk(TreeVisitor& visitor);
    ~FolderTreeWalk();
    FolderTreeWalk(const FolderTreeWalk&) = delete;
    FolderTreeWalk& operator=(const FolderTreeWalk&) = delete;

    void Run(const ItemPlace& start);

    static constexpr size_t kMaxOpenFolders = 32;

  private:
    struct Folder {
        int fd;  // -1 while given up
        dev_t device;
        ino_t inode;
        size_t pathLength;  // length of path_ while this folder's entries are visited
        std::string names;  // zero-separated, hidden names left out
        size_t next = 0;    // offset of the next name in `names`
    };

    void VisitEntry(std::string_view name);
    void Enter(int fd, dev_t device, ino_t inode);
    void ReadNames(Folder& folder);
    void Leave();
    int OpenChild(std::string_view name);  // counted among the open descriptors
    void CloseChild(int fd);
    bool GiveUpShallowestDescriptor();
    void CloseAll();

    TreeVisitor& visitor_;
    std::vector<Folder> stack_;
    std::string path_;  // folder of the entries being visited, below the root
    std::vector<char> direntBuffer_;
    size_t openCount_ = 0;
};
