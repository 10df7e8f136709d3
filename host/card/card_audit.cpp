/*
 * Walks the card depth first from one open root descriptor and checks each regular media file it
 * meets against the listing. Files with valid names are judged on the spot. Those whose path is
 * not valid UTF-8 are gathered by the path they show as and settled after the walk, since they can
 * only be judged together with the others of that shown path. The root descriptor serves every
 * lookup and is handed over last, with the map from shown paths to real entries, so that later
 * opens reach the same files.
 */
#include "host/card/card_audit.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "host/client/utf16_text.h"
#include "platform/linux/fat_attributes.h"

namespace {

// O_NOFOLLOW makes the open fail when the last part of the path is a link, and O_DIRECTORY when it
// is no folder. Such a path is then reported as unreadable instead of being walked.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;

// Folders that are one document to the user: the listing shows them but never enters them.
constexpr std::array<std::string_view, 9> kPackageExtensions = {
    "app",           "bundle",    "framework",     "plugin", "kext",
    "photoslibrary", "fcpbundle", "imovielibrary", "rtfd"};

// The cast to unsigned char matters: std::tolower is undefined for the negative values that bytes
// from 0x80 up have where char is signed.
std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// "A.tar.gz" gives "gz"; a name without a dot, or one ending in a dot, gives an empty text. The
// view points into `name` and must not outlive it.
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

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Compares whole seconds only, the finest time a ListedFile carries.
bool SameFile(const ListedFile& a, const ListedFile& b) {
    return a.size == b.size && a.modified == b.modified;
}

std::string Cause(int error) {
    std::string text = std::strerror(error);
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// Good for one Run: it gives away the root descriptor and moves the result out. The arguments are
// held by reference, so they must outlive the object.
class AuditWalk {
  public:
    AuditWalk(const std::string& root, const std::vector<HostFormat>& formats,
              const ListedNames& listed, const HiddenFolderTest& hidden)
        : root_(root), listed_(listed), hidden_(hidden) {
        // Extensions are stored in lower case because IsMedia looks them up in lower case.
        for (const auto& format : formats) {
            const std::string extension = LowerAscii(ToUtf8(format.extension));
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
        // The empty text stands for the root itself, so paths below it get no leading slash:
        // "DCIM", then "DCIM/101CANON".
        pending_.push_back("");
        while (!pending_.empty()) {
            // Taken out before the read, because ReadFolder appends subfolders to `pending_` and a
            // reference into it could dangle.
            std::string folder = std::move(pending_.back());
            pending_.pop_back();
            ReadFolder(folder);
        }
        std::map<std::string, std::vector<std::string>> entries;
        for (auto& [shown, files] : invalid_) entries[shown] = Settle(shown, std::move(files));
        // Listed twice under one name: whatever the walk saw, no name tells the two apart.
        for (const auto& [shown, files] : listed_) {
            // With two items listed as "DCIM/A.JPG" and one such file seen, the entry becomes that
            // path twice. A count above one is what makes CardEntries refuse to choose. Paths
            // listed once are left out here, as they name their own entry.
            if (files.size() > 1 && entries[shown].size() < 2)
                entries[shown] = std::vector<std::string>(files.size(), shown);
        }
        // Settle above still looks files up through `rootFd_`, so ownership passes on only now.
        audit_.files = CardEntries(UniqueFd(rootFd_), std::move(entries));
        return std::move(audit_);
    }

  private:
    void ReadFolder(const std::string& folder) {
        // The root is duplicated because closedir closes the descriptor the stream was given, and
        // `rootFd_` is needed after the walk.
        const int fd =
            folder.empty() ? dup(rootFd_) : openat(rootFd_, folder.c_str(), kFolderFlags);
        // The folder is open anyway: asking its attributes costs no further lookup.
        if (fd >= 0 && !folder.empty() && hidden_(fd)) {
            close(fd);
            return;
        }
        DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
        if (dir == nullptr) {
            // The cause is taken before close, which may change errno. A failed fdopendir leaves
            // the descriptor with the caller, hence the close here.
            audit_.unreadable.push_back({folder, Cause(errno)});
            if (fd >= 0)
                close(fd);
            return;
        }
        for (;;) {
            errno = 0;  // tells the end of the folder from a failed read
            const dirent* entry = readdir(dir);
            if (entry == nullptr) {
                // Entries read before the failure keep their verdicts; the folder is reported as
                // unreadable besides.
                if (errno != 0)
                    audit_.unreadable.push_back({folder, Cause(errno)});
                break;
            }
            // `entry` is valid only until the next readdir, so Visit copies whatever it keeps.
            Visit(dirfd(dir), folder, entry);
        }
        closedir(dir);
    }

    void Visit(int folderFd, const std::string& folder, const dirent* entry) {
        const std::string_view name(entry->d_name);
        if (name.front() == '.')
            return;  // hidden, with everything below it; "." and ".." too
        unsigned char type = entry->d_type;
        // Some file systems do not give the type with the entry; only then is the file examined.
        // Whatever is neither folder nor regular file is marked as a link, merely so that it is
        // passed over below.
        if (type == DT_UNKNOWN) {
            struct stat status {};
            if (fstatat(folderFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
                return;
            type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_LNK;
        }
        std::string relative =
            folder.empty() ? std::string(name) : folder + "/" + std::string(name);
        if (type == DT_DIR) {
            // The path is queued with the bytes the card gave, even invalid ones, as openat needs
            // exactly those.
            if (!IsPackage(name))
                pending_.push_back(std::move(relative));
            return;
        }
        if (type != DT_REG)
            return;
        // The whole path is tested, so a plainly named file below a folder with invalid bytes
        // counts as invalid too. ASCII is always valid UTF-8, which spares most names the
        // conversion.
        const bool valid = IsAscii(relative) || LibraryText(relative) == relative;
        // The library matches a name's extension once its invalid bytes are dropped.
        if (!IsMedia(valid ? std::string(name) : LibraryText(name)))
            return;
        if (valid) {
            if (!listed_.contains(relative))
                audit_.unlisted.push_back(std::move(relative));
            return;
        }
        // Rare: settled after the walk, with a file of the valid name they show as.
        std::string shown = LibraryText(relative);
        invalid_[std::move(shown)].push_back(std::move(relative));
    }

    // Which of the card files shown as `shown` the listing holds: those whose names are not
    // valid UTF-8, and the file of that valid name if there is one, each matched to a listed
    // item by size and time, then by count. Answers every entry that shows as `shown`.
    std::vector<std::string> Settle(const std::string& shown, std::vector<std::string> files) {
        const auto found = listed_.find(shown);
        std::vector<ListedFile> listed;
        if (found != listed_.end())
            listed = found->second;
        // Judged alone during the walk: named there already when nothing is listed as it.
        const bool twin = ValidMediaFile(shown);
        // The twin goes last: `identities.back()` below relies on that.
        if (twin)
            files.push_back(shown);
        std::vector<std::optional<ListedFile>> identities;
        for (const auto& file : files) identities.push_back(Identity(file));
        // Noted now, because matching removes items from `listed`.
        const bool anyListed = !listed.empty();
        std::vector<bool> matched(files.size(), false);
        // Exact matches go first, each using up one listed item. With files of 10 and 20 bytes and
        // one listed item of 20, the second file takes it, where matching by count alone would
        // give it to the first.
        for (std::size_t i = 0; i < files.size(); ++i) {
            const auto same =
                std::find_if(listed.begin(), listed.end(), [&](const ListedFile& item) {
                    return identities[i] && SameFile(item, *identities[i]);
                });
            if (same != listed.end()) {
                listed.erase(same);
                matched[i] = true;
            }
        }
        for (std::size_t i = 0; i < files.size(); ++i) {
            // A listed item left over still accounts for one file, even though size or time differ
            // or could not be read.
            if (!matched[i] && !listed.empty()) {
                listed.pop_back();
                matched[i] = true;
            }
            const bool valid = files[i] == shown;
            // A valid twin with nothing listed under its name was already reported by Visit;
            // reporting it here would list it twice. If something was listed, Visit kept silent,
            // and an unmatched twin is reported now.
            if (!matched[i] && !(valid && !anyListed)) {
                audit_.unlisted.push_back(files[i]);
            } else if (matched[i] && !valid && identities[i]) {
                // When the twin has the same size and second, the listed item could be either
                // file, so the note must not claim to know which.
                const bool certain =
                    !(twin && identities.back() && SameFile(*identities.back(), *identities[i]));
                audit_.notUtf8.push_back({shown, *identities[i], certain});
            }
        }
        return files;
    }

    // Puts a shown path through the walk's own tests, since it may exist only as a shortened form
    // of another name. The name can be empty when dropping the invalid bytes left nothing of it.
    bool ValidMediaFile(const std::string& relative) const {
        struct stat status {};
        const std::size_t slash = relative.rfind('/');
        const std::string_view name =
            slash == std::string::npos ? relative : std::string_view(relative).substr(slash + 1);
        return !name.empty() && name.front() != '.' && IsMedia(name) &&
               fstatat(rootFd_, relative.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISREG(status.st_mode);
    }

    std::optional<ListedFile> Identity(const std::string& relative) const {
        struct stat status {};
        if (fstatat(rootFd_, relative.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return std::nullopt;
        return ListedFile{static_cast<uint64_t>(status.st_size), status.st_mtim.tv_sec};
    }

    bool IsMedia(std::string_view name) const {
        return everyFile_ || extensions_.contains(LowerAscii(Extension(name)));
    }

    const std::string& root_;
    const ListedNames& listed_;
    const HiddenFolderTest& hidden_;
    std::unordered_set<std::string> extensions_;
    bool everyFile_ = false;
    // Lookups go through this descriptor and not through the path, so they stay on the folder
    // opened at the start.
    int rootFd_ = -1;
    std::vector<std::string> pending_;
    // Media files whose names are not valid UTF-8, by the path the library shows.
    std::map<std::string, std::vector<std::string>> invalid_;
    CardAudit audit_;
};

}  // namespace

// The first entry of the same shown path, size and second decides; an empty text means there is
// nothing to note.
std::string CardAudit::NameNote(const std::string& shown, const ListedFile& file) const {
    for (const auto& name : notUtf8) {
        if (name.shown == shown && SameFile(name.file, file)) {
            return name.certain ? "its name on the card is not valid UTF-8"
                                : "a card file of this name, size and time has a name that is "
                                  "not valid UTF-8";
        }
    }
    return "";
}

bool HiddenByFatAttributes(int folderFd) {
    return IsHiddenByFatAttributes(folderFd);
}

CardAudit AuditCard(const std::string& root, const std::vector<HostFormat>& formats,
                    const ListedNames& listed, const HiddenFolderTest& hidden) {
    return AuditWalk(root, formats, listed, hidden).Run();
}
