// Where one folder of a card lies, shared by every item listed in it: the exact bytes that the
// file system gave, for every call, and the text that the host is shown.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "text/ustring.h"

struct MediaFolder {
    std::shared_ptr<const std::string> root;  // the volume's mount point, as the scan found it
    std::string below;                        // the path below `root`; "" for the root itself
    UString text;                             // as the host reads it, without a trailing "/"

    ItemPlace Place(std::string_view name = {}) const { return {*root, below, name}; }
};

using MediaFolderRef = std::shared_ptr<const MediaFolder>;

// `text` without trailing "/"; the file-system root keeps its one.
UString WithoutTrailingSeparator(UString text);

// A root folder: the volume's mount point `bytes`, shown as `text`.
MediaFolderRef RootFolder(std::string bytes, const UString& text);

// A folder known only by its text: its bytes are the text's UTF-8 and it is its own root.
MediaFolderRef FolderFromText(const UString& text);

// The folder `below` (a path below start's root that begins with start's own path) as the
// walk from `start` reaches it, its text that of `start` followed by the rest of the path.
MediaFolderRef FolderBelow(const MediaFolder& start, std::string_view below);
