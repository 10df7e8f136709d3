// The file system service on Linux: every call works relative to descriptors of folders opened
// below the volume root, never through a link (resolve_beneath.h).
#pragma once

#include "platform/file_system.h"

class LinuxFileSystem final : public FileSystem {
  public:
    void WalkTree(const ItemPlace& start, TreeVisitor& visitor) override;
    std::unique_ptr<OpenFolder> OpenFolderAt(const ItemPlace& folder) override;
    bool ExamineItem(const ItemPlace& item, FileIdentity& identity) override;
    PathState Examine(const std::string& path) override;
    std::unique_ptr<SourceItem> OpenSource(const ItemPlace& item,
                                           const FileIdentity& listed) override;
    Removal RemoveItem(const ItemPlace& item, const FileIdentity& listed) override;
};
