// Turns the entries of a tree walk into the kept media entries of one listing.
#pragma once

#include <string>

#include "media/cusb_enum_media_item.h"
#include "platform/file_system.h"

class MediaEntryCollector final : public TreeVisitor {
  public:
    // `start` is the folder walked; entries' folders lie at or below it.
    MediaEntryCollector(eMediaItemType typeMask, const MediaFolder& start, MediaEntryList& entries);

    void Visit(const TreeEntry& entry) override;

  private:
    bool Classify(std::string_view name, eMediaItemType& type);
    const MediaFolderRef& FolderOf(std::string_view below);

    eMediaItemType typeMask_;
    const MediaFolder& start_;
    MediaEntryList& entries_;
    // Every entry of a folder shares it: its text is converted and stored once per folder.
    MediaFolderRef folder_;
    UString extension_;  // reused, so dropped names cost no allocation
};
