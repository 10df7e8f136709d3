// File services the media code relies on. Items on a card are named by the exact bytes that
// their folders' entries gave, below the volume root, and reached without following any link
// below that root; the destinations the host names are UTF-8 paths, as the file system takes
// them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/service.h"

// Where an item lies. `root` is the volume's mount point, opened as it stands; `folder` is the
// path below it ("" for the root itself), its components joined by "/"; `name` is one
// component, or "" for the folder itself. No part is ever a re-encoding of a display text.
struct ItemPlace {
    std::string_view root;
    std::string_view folder;
    std::string_view name;
};

enum class FileKind : uint8_t { Regular, Folder, Link, Other };

// What tells one file from another and whether it changed, read without following a link.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    FileKind kind = FileKind::Other;
    uint64_t size = 0;
    int64_t modifiedSeconds = 0;
    uint32_t modifiedNanoseconds = 0;
    int64_t changedSeconds = 0;
    uint32_t changedNanoseconds = 0;

    // The same inode. Inode numbers are given again to new files, so this alone does not tell
    // a file from one put in its place.
    bool SameFile(const FileIdentity& other) const {
        return device == other.device && inode == other.inode && kind == other.kind;
    }
    bool Unchanged(const FileIdentity& other) const {
        return SameFile(other) && size == other.size && modifiedSeconds == other.modifiedSeconds &&
               modifiedNanoseconds == other.modifiedNanoseconds &&
               changedSeconds == other.changedSeconds &&
               changedNanoseconds == other.changedNanoseconds;
    }
    // Still the item `listed`: a file unchanged; a folder the same one, since its times move
    // with what it holds.
    bool Holds(const FileIdentity& listed) const {
        return listed.kind == FileKind::Folder ? SameFile(listed) : Unchanged(listed);
    }
};

// One entry met by WalkTree. `folder` is the path of the folder that holds it below the walk's
// root, as in ItemPlace; the views are valid only during the visit.
struct TreeEntry {
    std::string_view folder;
    std::string_view name;
    bool attributesRead;  // false: the entry vanished or could not be examined
    FileIdentity identity;

    bool isFolder() const { return attributesRead && identity.kind == FileKind::Folder; }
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

// How a removal that checks what it removes ended.
enum class Removal {
    Removed,
    Changed,  // the name no longer holds the expected item, or it changed: kept
    Refused,  // not allowed, or the removal itself failed
};

// A folder kept open while its entries are examined one by one.
class OpenFolder {
  public:
    virtual ~OpenFolder() = default;
    // The entry `name` of this folder now; false when it cannot be examined.
    virtual bool Examine(std::string_view name, FileIdentity& identity) = 0;
};

// The listed item, opened for a copy. It stays the very file that was checked when it was
// opened, whatever happens to its name afterwards.
class SourceItem {
  public:
    virtual ~SourceItem() = default;

    // Copies the item (a regular file, or a folder with everything below it) to
    // `destination`, which must not exist; never replaces anything and never leaves a partial
    // copy under the destination name. True only when the copy passed `check`; a failed copy
    // leaves nothing behind. A link or any other kind of item is never copied.
    virtual bool CopyTo(const std::string& destination, CopyCheck check) = 0;

    // After a successful CopyTo: removes exactly what was copied, each entry only while its
    // name still holds it unchanged since the copy began. A folder that gained anything new is
    // kept with it.
    virtual Removal RemoveCopied() = 0;
};

class FileSystem {
  public:
    // Every entry below `start` (root and folder; the name is not used) once, each folder
    // before its contents, in directory order. Hidden names and everything below them are left
    // out; packages are delivered but not entered; links are delivered as files and never
    // followed. Errors are passed over.
    virtual void WalkTree(const ItemPlace& start, TreeVisitor& visitor) = 0;

    // The folder at `folder` (the name is not used); null when it cannot be opened.
    virtual std::unique_ptr<OpenFolder> OpenFolderAt(const ItemPlace& folder) = 0;

    // The item at `item` now; false when it cannot be examined.
    virtual bool ExamineItem(const ItemPlace& item, FileIdentity& identity) = 0;

    // The host's path `path`.
    virtual PathState Examine(const std::string& path) = 0;

    // The item at `item` when it still holds `listed` (FileIdentity::Holds); null otherwise.
    virtual std::unique_ptr<SourceItem> OpenSource(const ItemPlace& item,
                                                   const FileIdentity& listed) = 0;

    // Removes the item at `item` only while it is `listed`, unchanged: a regular file or a link
    // itself, or a folder with everything below it, never following a link.
    virtual Removal RemoveItem(const ItemPlace& item, const FileIdentity& listed) = 0;

  protected:
    ~FileSystem() = default;
};

template <>
FileSystem& Service<FileSystem>::System();
