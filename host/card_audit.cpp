/*
 * Walks a card's folder tree and reports two things: folders that could not be read, and media
 * files missing from the caller's list. AuditCard builds one AuditWalk per call. Its Run takes
 * folders from the pending_ stack, ReadFolder reads one of them, and Visit either pushes a
 * subfolder or records an unlisted file. Subfolders are opened relative to the root's descriptor,
 * so rootFd_ has to stay open until the stack is empty. A folder that fails is recorded and the
 * walk goes on; only a root that cannot be opened ends it early.
 */
#include "host/card_audit.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "host/utf16_text.h"

namespace {

// O_NOFOLLOW makes open fail when the last part of the path is a symbolic link, and O_DIRECTORY
// when it is not a folder, so an entry replaced after it was read is not followed elsewhere.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;

// Folders that are one document to the user: the listing shows them but never enters them.
constexpr std::array<std::string_view, 9> kPackageExtensions = {
    "app",           "bundle",    "framework",     "plugin", "kext",
    "photoslibrary", "fcpbundle", "imovielibrary", "rtfd"};

std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The text after the last dot, in its own case: "IMG.CR3" gives "CR3". A name without a dot gives
// an empty view, and so does one that ends in a dot. The view points into the caller's text.
std::string_view Extension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

bool IsPackage(std::string_view name) {
    const std::string extension = LowerAscii(Extension(name));
    for (std::string_view package : kPackageExtensions) {
        if (extension == package)
            return true;
    }
    return false;
}

// The system's text with its first letter lowered, so "Input/output error" becomes "input/output
// error".
std::string Cause(int error) {
    std::string text = std::strerror(error);
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// Keeps references to the root, the list and the test, so the arguments must outlive it. Run is
// meant for one call: pending_ and audit_ are not reset.
class AuditWalk {
  public:
    AuditWalk(const std::string& root, const std::vector<HostFormat>& formats,
              const std::unordered_set<std::string>& listed, const HiddenFolderTest& hidden)
        : root_(root), listed_(listed), hidden_(hidden) {
        for (const auto& format : formats) {
            const std::string extension = LowerAscii(ToUtf8(format.extension));
            // "*" enters the set as well, which changes nothing because IsMedia looks at
            // everyFile_ first.
            if (extension == "*")
                everyFile_ = true;
            extensions_.insert(extension);
        }
    }

    CardAudit Run() {
        rootFd_ = open(root_.c_str(), kFolderFlags);
        if (rootFd_ < 0) {
            audit_.unreadable.push_back({root_, Cause(errno)});
            return audit_;
        }
        // The empty path stands for the root; all other entries are paths below it without a
        // leading slash.
        pending_.push_back("");
        while (!pending_.empty()) {
            std::string folder = std::move(pending_.back());
            pending_.pop_back();
            ReadFolder(folder);
        }
        close(rootFd_);
        return audit_;
    }

  private:
    void ReadFolder(const std::string& folder) {
        // closedir closes the descriptor it was given, so the root is read through a duplicate and
        // rootFd_ stays usable for the openat calls that follow.
        const int fd =
            folder.empty() ? dup(rootFd_) : openat(rootFd_, folder.c_str(), kFolderFlags);
        // The folder is open anyway: asking its attributes costs no further lookup.
        if (fd >= 0 && !folder.empty() && hidden_(fd)) {
            // No DIR owns the descriptor yet, so it is closed by hand. Returning before any entry
            // is read keeps everything below out of pending_.
            close(fd);
            return;
        }
        DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
        if (dir == nullptr) {
            // The cause is taken before close, which may change errno. A failed fdopendir leaves
            // the descriptor with the caller.
            audit_.unreadable.push_back({folder, Cause(errno)});
            if (fd >= 0)
                close(fd);
            return;
        }
        for (;;) {
            errno = 0;  // tells the end of the folder from a failed read
            const dirent* entry = readdir(dir);
            if (entry == nullptr) {
                if (errno != 0)
                    audit_.unreadable.push_back({folder, Cause(errno)});
                break;
            }
            // The entry is valid only until the next readdir on this stream, so Visit copies the
            // name into its own string.
            Visit(dirfd(dir), folder, entry);
        }
        closedir(dir);
    }

    void Visit(int folderFd, const std::string& folder, const dirent* entry) {
        const std::string_view name(entry->d_name);
        if (name.front() == '.')
            return;  // hidden, with everything below it; "." and ".." too
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat status {};
            if (fstatat(folderFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
                return;
            // DT_LNK stands here for whatever is neither folder nor regular file; the test for
            // DT_REG below drops it.
            type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_LNK;
        }
        std::string relative =
            folder.empty() ? std::string(name) : folder + "/" + std::string(name);
        if (type == DT_DIR) {
            if (!IsPackage(name))
                pending_.push_back(std::move(relative));
            return;
        }
        if (type != DT_REG || !IsMedia(name))
            return;
        // Compared byte for byte, so the list must use the same form, e.g.
        // DCIM/100CANON/IMG_0001.JPG.
        if (!listed_.contains(relative))
            audit_.unlisted.push_back(std::move(relative));
    }

    bool IsMedia(std::string_view name) const {
        return everyFile_ || extensions_.contains(LowerAscii(Extension(name)));
    }

    const std::string& root_;
    const std::unordered_set<std::string>& listed_;
    const HiddenFolderTest& hidden_;
    std::unordered_set<std::string> extensions_;
    bool everyFile_ = false;
    int rootFd_ = -1;
    std::vector<std::string> pending_;
    CardAudit audit_;
};

}  // namespace

bool HiddenByFatAttributes(int folderFd) {
    uint32_t attributes = 0;
    // Other file systems (and FUSE drivers) refuse the request: nothing hidden there.
    return ioctl(folderFd, FAT_IOCTL_GET_ATTRIBUTES, &attributes) == 0 &&
           (attributes & ATTR_HIDDEN) != 0;
}

CardAudit AuditCard(const std::string& root, const std::vector<HostFormat>& formats,
                    const std::unordered_set<std::string>& listed, const HiddenFolderTest& hidden) {
    return AuditWalk(root, formats, listed, hidden).Run();
}
