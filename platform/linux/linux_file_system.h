// platform/linux/: the only place that calls the operating system.
#pragma once

#include "platform/file_system.h"

class LinuxFileSystem final : public FileSystem {
  public:
    bool FileSize(const std::string& path, uint64_t& size) override;        // file_status.cpp
    void WalkTree(const std::string& root, TreeVisitor& visitor) override;  // tree_walk.cpp
    PathState Examine(const std::string& path) override;                    // file_status.cpp
    bool CopyItem(const std::string& source, const std::string& destination,
                  CopyCheck check) override;             // file_copy.cpp
    bool IsDeletable(const std::string& path) override;  // file_removal.cpp
    bool RemoveItem(const std::string& path) override;   // file_removal.cpp
};
