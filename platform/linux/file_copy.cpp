// platform/linux/: the only place that calls the operating system.
#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "platform/linux/checked_removal.h"
#include "platform/linux/folder_tree_copy.h"
#include "platform/linux/linux_file_system.h"
#include "platform/linux/regular_file_copy.h"
#include "platform/linux/resolve_beneath.h"

namespace {

// The listed item, held open from the check that it is the listed file to its removal.
class LinuxSourceItem final : public SourceItem {
  public:
    LinuxSourceItem(UniqueFd folder, std::string name, std::string label, UniqueFd item,
                    FileKind kind)
        : folder_(std::move(folder)),
          item_(std::move(item)),
          label_(std::move(label)),
          kind_(kind) {
        copied_.name = std::move(name);
    }

    bool CopyTo(const std::string& destination, CopyCheck check) override {
        if (!item_.valid())
            return false;  // a link, or an item that cannot be read: never copied
        if (kind_ == FileKind::Folder) {
            done_ = CopyFolderTree(item_.get(), label_, destination, check, copied_);
            return done_;
        }
        struct stat started {};
        done_ = CopyRegularFile({item_, label_.c_str(), started}, destination, check);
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
        if (kind_ == FileKind::Folder ? !held.SameFile(copied_.identity)
                                      : !held.Unchanged(copied_.identity))
            return Removal::Changed;
        return ::RemoveCopied(folder_.get(), copied_);
    }

  private:
    UniqueFd folder_;
    UniqueFd item_;
    std::string label_;
    FileKind kind_;
    CopiedEntry copied_;
    bool done_ = false;
};

// The path shown to the copy's test seam.
std::string Label(const ItemPlace& item) {
    std::string label(item.root);
    for (const std::string_view part : {item.folder, item.name})
        if (!part.empty())
            (label += '/') += part;
    return label;
}

}  // namespace

std::unique_ptr<SourceItem> LinuxFileSystem::OpenSource(const ItemPlace& item,
                                                        const FileIdentity& listed) {
    UniqueFd folder = OpenPlaceFolder(item);
    std::string name(item.name);
    struct stat status {};
    if (!folder.valid() || !IsPlainName(name) ||
        fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !IdentityOf(status).SameFile(listed))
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
            (fstat(opened.get(), &status) != 0 || !IdentityOf(status).SameFile(listed)))
            return nullptr;
    }
    return std::make_unique<LinuxSourceItem>(std::move(folder), std::move(name), Label(item),
                                             std::move(opened), listed.kind);
}
