#include "platform/linux/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/linux/checked_removal.h"
#include "platform/linux/resolve_beneath.h"
#include "platform/linux/staged_file.h"
#include "platform/linux/tree_copy.h"
#include "platform/linux/tree_walk.h"

namespace {

// The path shown to the copy's test seam.
std::string Label(const ItemPlace& item) {
    std::string label(item.root);
    for (const std::string_view part : {item.folder, item.name})
        if (!part.empty())
            (label += '/') += part;
    return label;
}

// The listed item, held open from the check that it is the listed file to its removal.
class LinuxSourceItem final : public SourceItem {
  public:
    LinuxSourceItem(const ItemPlace& place, UniqueFd folder, UniqueFd item, FileKind kind)
        : root_(place.root),
          below_(place.folder),
          folder_(std::move(folder)),
          item_(std::move(item)),
          label_(Label(place)),
          kind_(kind) {
        copied_.name = place.name;
    }

    bool CopyTo(const std::string& destination, CopyCheck check) override {
        RemoveLeftoverTemporaries(ParentFolder(destination));
        if (!item_.valid())
            return false;  // a link, or an item that cannot be read: never copied
        if (kind_ == FileKind::Folder) {
            done_ = CopyFolderTree(item_.get(), label_, destination, check, copied_);
            return done_;
        }
        struct stat started {};
        done_ = CopyRegularFile({item_, label_.c_str(), started, copied_.hash}, destination, check);
        copied_.identity = IdentityOf(started);
        return done_;
    }

    Removal RemoveCopied() override {
        if (!done_)
            return Removal::Refused;
        // The descriptor that was copied from is the file as it is now, whatever its name holds.
        struct stat now {};
        if (fstat(item_.get(), &now) != 0)
            return Removal::Changed;
        const FileIdentity held = IdentityOf(now);
        if (!held.Holds(copied_.identity) || !PathLeadsHere())
            return Removal::Changed;
        return ::RemoveCopied(folder_.get(), copied_);
    }

  private:
    // The item's path, resolved again from the root without links, still reaches the folder
    // that was copied from: a folder moved aside or replaced by a link keeps its contents.
    bool PathLeadsHere() const {
        const UniqueFd again = OpenPlaceFolder({root_, below_, {}});
        struct stat now {};
        struct stat held {};
        return again.valid() && fstat(again.get(), &now) == 0 && fstat(folder_.get(), &held) == 0 &&
               IdentityOf(now).SameFile(IdentityOf(held));
    }

    std::string root_;
    std::string below_;
    UniqueFd folder_;
    UniqueFd item_;
    std::string label_;
    FileKind kind_;
    CopiedEntry copied_;
    bool done_ = false;
};

class LinuxOpenFolder final : public OpenFolder {
  public:
    explicit LinuxOpenFolder(UniqueFd fd) : fd_(std::move(fd)) {}
    bool Examine(std::string_view name, FileIdentity& identity) override {
        struct stat status {};
        // The name is one component of this folder: nothing else is looked up.
        if (!IsPlainName(name) ||
            fstatat(fd_.get(), std::string(name).c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        identity = IdentityOf(status);
        return true;
    }

  private:
    UniqueFd fd_;
};

}  // namespace

template <>
FileSystem& Service<FileSystem>::System() {
    static LinuxFileSystem fileSystem;
    return fileSystem;
}

void LinuxFileSystem::WalkTree(const ItemPlace& start, TreeVisitor& visitor) {
    FolderTreeWalk(visitor).Run(start);
}

std::unique_ptr<OpenFolder> LinuxFileSystem::OpenFolderAt(const ItemPlace& folder) {
    UniqueFd fd = OpenPlaceFolder(folder);
    if (!fd.valid())
        return nullptr;
    return std::make_unique<LinuxOpenFolder>(std::move(fd));
}

bool LinuxFileSystem::ExamineItem(const ItemPlace& item, FileIdentity& identity) {
    const auto folder = OpenFolderAt(item);
    return folder != nullptr && folder->Examine(item.name, identity);
}

PathState LinuxFileSystem::Examine(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return {false, false};
    return {true, S_ISDIR(status.st_mode)};
}

std::unique_ptr<SourceItem> LinuxFileSystem::OpenSource(const ItemPlace& item,
                                                        const FileIdentity& listed) {
    UniqueFd folder = OpenPlaceFolder(item);
    std::string name(item.name);
    struct stat status {};
    if (!folder.valid() || !IsPlainName(name) ||
        fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !IdentityOf(status).Holds(listed))
        return nullptr;
    // O_NOFOLLOW and O_NONBLOCK: whatever took the name since cannot redirect or block the open.
    int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    if (listed.kind == FileKind::Folder)
        flags |= O_DIRECTORY;
    UniqueFd opened;
    if (listed.kind == FileKind::Regular || listed.kind == FileKind::Folder) {
        opened = UniqueFd(openat(folder.get(), name.c_str(), flags));
        // What was opened must be what was checked; one that cannot be read fails the copy.
        if (opened.valid() &&
            (fstat(opened.get(), &status) != 0 || !IdentityOf(status).Holds(listed)))
            return nullptr;
    }
    return std::make_unique<LinuxSourceItem>(item, std::move(folder), std::move(opened),
                                             listed.kind);
}

Removal LinuxFileSystem::RemoveItem(const ItemPlace& item, const FileIdentity& listed) {
    const UniqueFd folder = OpenPlaceFolder(item);
    const std::string name(item.name);
    struct stat status {};
    if (!folder.valid() || !IsPlainName(name) ||
        fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return Removal::Refused;  // gone, or out of reach: nothing to remove
    if (!IdentityOf(status).Holds(listed))
        return Removal::Changed;
    if (listed.kind == FileKind::Other)
        return Removal::Refused;
    // Held open from here on: the item asked about is the one whose name is unlinked.
    const UniqueFd held = OpenEntry(folder.get(), name);
    if (!held.valid() || fstat(held.get(), &status) != 0)
        return Removal::Refused;
    if (!IdentityOf(status).Holds(listed))
        return Removal::Changed;
    if (!IsDeletable(folder.get(), held.get()))
        return Removal::Refused;
    if (listed.kind == FileKind::Folder)
        return RemoveFolderTree(folder.get(), name) ? Removal::Removed : Removal::Refused;
    return UnlinkIfStill(folder.get(), name, held.get(), listed);
}
