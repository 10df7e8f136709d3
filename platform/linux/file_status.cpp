// platform/linux/: the only place that calls the operating system.
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/linux/file_system.h"
#include "platform/linux/resolve_beneath.h"
#include "platform/linux/tree_walk.h"

namespace {

// Looks items up without changing them. ExamineItem opens the containing folder through
// OpenFolderAt and asks the resulting LinuxOpenFolder for one name, so single and repeated lookups
// obey the same rules. WalkTree leaves the whole traversal to FolderTreeWalk.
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
    // Held open, so later lookups stay in this folder even if it is renamed.
    UniqueFd fd_;
};

}  // namespace

template <>
FileSystem& Service<FileSystem>::System() {
    static LinuxFileSystem fileSystem;
    return fileSystem;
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
    // stat follows links: one that leads to a folder gives {true, true}, a dangling one {false,
    // false}, as does any other failure, such as a parent that cannot be searched.
    if (stat(path.c_str(), &status) != 0)
        return {false, false};
    return {true, S_ISDIR(status.st_mode)};
}

void LinuxFileSystem::WalkTree(const ItemPlace& start, TreeVisitor& visitor) {
    FolderTreeWalk(visitor).Run(start);
}
