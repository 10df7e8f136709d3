#include "platform/linux/tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/linux/fat_attributes.h"
#include "platform/linux/resolve_beneath.h"

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr size_t kDirentBufferBytes = 64 * 1024;

// Folders that are one document to the user: listed, never entered.
constexpr std::array<std::string_view, 9> kPackageExtensions = {
    "app",           "bundle",    "framework",     "plugin", "kext",
    "photoslibrary", "fcpbundle", "imovielibrary", "rtfd"};

char FoldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    return true;
}

bool IsPackageName(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    const std::string_view extension = name.substr(dot + 1);
    for (std::string_view package : kPackageExtensions)
        if (EqualsIgnoringAsciiCase(extension, package))
            return true;
    return false;
}

bool IsTooManyOpen(int error) {
    return error == EMFILE || error == ENFILE;
}

}  // namespace

FolderTreeWalk::FolderTreeWalk(TreeVisitor& visitor)
    : visitor_(visitor), direntBuffer_(kDirentBufferBytes) {}

FolderTreeWalk::~FolderTreeWalk() {
    CloseAll();
}

void FolderTreeWalk::Run(const ItemPlace& start) {
    // Entries report their folder below the volume root, from the start folder down.
    path_ = start.folder;
    const int fd = OpenPlaceFolder(start).release();
    if (fd < 0)
        return;
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        close(fd);
        return;
    }
    ++openCount_;
    Enter(fd, status.st_dev, status.st_ino);
    while (!stack_.empty()) {
        Folder& top = stack_.back();
        if (top.next >= top.names.size()) {
            Leave();
            continue;
        }
        const std::string_view name(top.names.c_str() + top.next);
        top.next += name.size() + 1;
        VisitEntry(name);
    }
}

void FolderTreeWalk::VisitEntry(std::string_view name) {
    // `name` lies in a zero-separated buffer, so its data is zero-terminated.
    struct stat status {};
    const bool examined = fstatat(stack_.back().fd, name.data(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    const bool isFolder = examined && S_ISDIR(status.st_mode);
    // A folder is opened before it is listed, so that FAT's hidden attribute (System Volume
    // Information and the like) can leave it out with all below it. The walk opens it to
    // enter it anyway; files are not asked, which would cost an open each.
    const int fd = isFolder ? OpenChild(name) : -1;
    if (fd >= 0 && IsHiddenByFatAttributes(fd)) {
        CloseChild(fd);
        return;
    }
    TreeEntry entry{};
    entry.folder = path_;
    entry.name = name;
    entry.attributesRead = examined;
    if (examined)
        entry.identity = IdentityOf(status);
    visitor_.Visit(entry);
    if (fd < 0)
        return;  // a file, or an unopenable folder: listed, its contents passed over
    if (IsPackageName(name)) {
        CloseChild(fd);
        return;
    }
    if (!path_.empty())
        path_ += '/';
    path_ += name;
    Enter(fd, status.st_dev, status.st_ino);
}

int FolderTreeWalk::OpenChild(std::string_view name) {
    if (openCount_ >= kMaxOpenFolders)
        GiveUpShallowestDescriptor();
    for (;;) {
        // O_NOFOLLOW: a folder swapped for a link since fstatat is not entered either.
        const int fd = openat(stack_.back().fd, name.data(), kFolderFlags | O_NOFOLLOW);
        if (fd >= 0) {
            ++openCount_;
            return fd;
        }
        if (!IsTooManyOpen(errno) || !GiveUpShallowestDescriptor())
            return fd;
    }
}

void FolderTreeWalk::CloseChild(int fd) {
    close(fd);
    --openCount_;
}

void FolderTreeWalk::Enter(int fd, dev_t device, ino_t inode) {
    stack_.push_back(Folder{fd, device, inode, path_.size(), {}, 0});
    ReadNames(stack_.back());
}

void FolderTreeWalk::ReadNames(Folder& folder) {
    // A read error ends the folder's names; what was read is still walked.
    for (;;) {
        const ssize_t bytes = getdents64(folder.fd, direntBuffer_.data(), direntBuffer_.size());
        if (bytes <= 0)
            return;
        for (ssize_t offset = 0; offset < bytes;) {
            const auto* record = reinterpret_cast<const dirent64*>(direntBuffer_.data() + offset);
            offset += record->d_reclen;
            const std::string_view name(record->d_name);
            if (name.front() == '.')
                continue;  // hidden, and so is everything below it; "." and ".." too
            folder.names += name;
            folder.names += '\0';
        }
    }
}

void FolderTreeWalk::Leave() {
    Folder& done = stack_.back();
    if (stack_.size() >= 2) {
        Folder& parent = stack_[stack_.size() - 2];
        if (parent.fd < 0) {
            // Back from a deep branch: the parent's descriptor comes from "..", and only if it
            // is still the same folder; otherwise the tree moved under us and the walk ends.
            const int fd = openat(done.fd, "..", kFolderFlags);
            struct stat status {};
            const bool same = fd >= 0 && fstat(fd, &status) == 0 &&
                              status.st_dev == parent.device && status.st_ino == parent.inode;
            if (!same) {
                if (fd >= 0)
                    close(fd);
                CloseAll();
                return;
            }
            parent.fd = fd;
            ++openCount_;
        }
    }
    close(done.fd);
    --openCount_;
    stack_.pop_back();
    if (!stack_.empty())
        path_.resize(stack_.back().pathLength);
}

bool FolderTreeWalk::GiveUpShallowestDescriptor() {
    // The deepest folder keeps its descriptor: its entries are being examined.
    for (size_t i = 0; i + 1 < stack_.size(); ++i) {
        if (stack_[i].fd >= 0) {
            close(stack_[i].fd);
            stack_[i].fd = -1;
            --openCount_;
            return true;
        }
    }
    return false;
}

void FolderTreeWalk::CloseAll() {
    for (Folder& folder : stack_)
        if (folder.fd >= 0)
            close(folder.fd);
    stack_.clear();
    openCount_ = 0;
}
