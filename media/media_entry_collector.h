// Turns the entries of a tree walk into the kept media entries of one listing.
#pragma once

#include <memory>
#include <string>

#include "media/cusb_enum_media_item.h"
#include "platform/file_system.h"

class MediaEntryCollector final : public TreeVisitor {
  public:
    MediaEntryCollector(eMediaItemType typeMask, MediaEntryList& entries);

    void Visit(const TreeEntry& entry) override;

  private:
    bool Classify(std::string_view name, eMediaItemType& type);
    const std::shared_ptr<const UString>& FolderText(std::string_view folder);

    eMediaItemType typeMask_;
    MediaEntryList& entries_;
    // Every entry of a folder shares its text: converted and stored once per folder.
    std::string folderUtf8_;
    std::shared_ptr<const UString> folderText_;
    UString extension_;  // reused, so dropped names cost no allocation
};
