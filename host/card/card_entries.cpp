/*
 * Turns a shown path back into the entry the card gave, opens it relative to the held root
 * descriptor, and checks that it is still the file that was listed. The lookups that open
 * something first go through EntryOf, whose empty answer means the name is shared and no file may
 * be chosen. Copies of the object share one root descriptor.
 */
#include "host/card/card_entries.h"

#include <fcntl.h>
#include <fmt/format.h>

#include <cerrno>

#include "platform/linux/resolve_beneath.h"

// Both places are worked out before `root` is moved away. The /proc/self/fd path leads to the
// folder held open, whatever is mounted at its old path by now. With an invalid root they stay
// empty, and Holds then answers true for everything.
CardEntries::CardEntries(UniqueFd root, std::map<std::string, std::vector<std::string>> entries)
    : entries_(std::move(entries)) {
    if (root.valid()) {
        place_ = PlaceOfCard(fmt::format("/proc/self/fd/{}", root.get()));
        fileSystemPlace_ = PlaceOf(root.get());
    }
    root_ = std::make_shared<const UniqueFd>(std::move(root));
}

bool CardEntries::Holds(int fd) const {
    struct stat status {};
    // What cannot be examined is not known to be off the card.
    if (fd < 0 || fstat(fd, &status) != 0 || !place_)
        return true;
    // Links and bind mounts keep a file on its file system: another device is off the card.
    if (status.st_dev != place_->device)
        return false;
    if (OnCard(*place_, fd))
        return true;
    const auto place = fileSystemPlace_ ? PlaceOf(fd) : std::nullopt;
    return place && fileSystemPlace_->Contains(*place);
}

// A path missing from the map is its own entry. One entry gives the real bytes behind the shown
// path; two or more give an empty text.
std::string CardEntries::EntryOf(const std::string& shown) const {
    const auto found = entries_.find(shown);
    if (found == entries_.end())
        return shown;
    return found->second.size() == 1 ? found->second.front() : std::string();
}

std::vector<std::string> CardEntries::SharingName(const std::string& shown) const {
    const auto found = entries_.find(shown);
    if (found == entries_.end() || found->second.size() < 2)
        return {};
    return found->second;
}

OpenCardFile CardEntries::Open(const std::string& shown, uint64_t size, int64_t modified) const {
    OpenCardFile file;
    const std::string entry = EntryOf(shown);
    if (entry.empty()) {
        file.cause = kSharedNameCause;
        return file;
    }
    if (root_ == nullptr || !root_->valid()) {
        file.cause = "the card cannot be read";
        return file;
    }
    // O_NONBLOCK: a FIFO put in the file's place cannot block the open.
    UniqueFd fd(OpenBeneath(root_->get(), entry, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.valid()) {
        // ELOOP counts as gone because it means a link now stands where the file was.
        file.error = errno;
        file.cause = errno == ENOENT || errno == ELOOP ? "it is no longer on the card"
                                                       : "the file cannot be read on the card";
        return file;
    }
    // The checks are made on the open descriptor, so the file examined is the one that will be
    // read. `error` stays 0 here, which tells a changed file from a failed open.
    if (fstat(fd.get(), &file.status) != 0 || !S_ISREG(file.status.st_mode) ||
        static_cast<uint64_t>(file.status.st_size) != size ||
        file.status.st_mtim.tv_sec != modified) {
        file.cause = "the card file changed since it was listed";
        return file;
    }
    // Clears O_NONBLOCK, which was wanted for the open only; F_SETFL leaves the access mode and
    // close-on-exec as they are.
    fcntl(fd.get(), F_SETFL, 0);
    file.fd = std::move(fd);
    return file;
}

bool CardEntries::StillNames(const std::string& shown, const OpenCardFile& file) const {
    const std::string entry = EntryOf(shown);
    if (entry.empty() || root_ == nullptr || !root_->valid() || !file.valid())
        return false;
    struct stat now {};
    struct stat held {};
    // O_PATH is enough to compare device and inode, and needs no read permission on the file. A
    // new file under the same name has another inode while the old one is held open.
    const UniqueFd fd(OpenBeneath(root_->get(), entry, O_PATH | O_CLOEXEC | O_NOFOLLOW));
    return fd.valid() && fstat(fd.get(), &now) == 0 && fstat(file.fd.get(), &held) == 0 &&
           now.st_dev == held.st_dev && now.st_ino == held.st_ino;
}

UniqueFd CardEntries::OpenFolderOf(const std::string& shown) const {
    const std::string entry = EntryOf(shown);
    if (entry.empty() || root_ == nullptr || !root_->valid())
        return UniqueFd();
    const std::size_t slash = entry.rfind('/');
    // "DCIM/101CANON/A.JPG" gives "DCIM/101CANON"; a file directly below the root gives an empty
    // folder.
    const std::string folder = slash == std::string::npos ? "" : entry.substr(0, slash);
    return UniqueFd(
        OpenBeneath(root_->get(), folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
}
