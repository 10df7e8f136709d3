// platform/linux/: the only place that calls the operating system.
#pragma once

#include "platform/file_system.h"

class LinuxFileSystem final : public FileSystem {
  public:
    void WalkTree(const ItemPlace& start, TreeVisitor& visitor) override;        // file_status.cpp
    std::unique_ptr<OpenFolder> OpenFolderAt(const ItemPlace& folder) override;  // file_status.cpp
    bool ExamineItem(const ItemPlace& item, FileIdentity& identity) override;    // file_status.cpp
    PathState Examine(const std::string& path) override;                         // file_status.cpp
    std::unique_ptr<SourceItem> OpenSource(const ItemPlace& item,
                                           const FileIdentity& listed) override;  // file_system.cpp
    Removal RemoveItem(const ItemPlace& item,
                       const FileIdentity& listed) override;  // file_removal.cpp
};
