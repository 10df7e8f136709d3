/*
 * Judges where copies would land by comparing folders as the file system sees them, by device and
 * inode. Resolve turns a path into its deepest existing folder plus the names still to be made,
 * and RelationTo climbs from one such folder towards the root in search of another.
 * CheckDestinations examines all folders once, DEST_DIR first and the backups after it, then tests
 * them against the card, then against one another, and stops at the first refusal. Warnings about
 * a shared disk are gathered when nothing was refused. No result is cached, so each call sees the
 * links and mounts of that moment.
 */
#include "host/card/destination_check.h"

#include <dirent.h>
#include <fmt/format.h>
#include <libmount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <set>
#include <string_view>
#include <utility>

#include "host/client/volume_scan.h"

namespace fs = std::filesystem;

namespace {

// A folder as the kernel reaches it: the deepest part of it that exists, with links resolved,
// and the components below that are still to be made.
struct Resolved {
    fs::path existing;
    struct stat status {};  // of `existing`
    std::vector<std::string> missing;
};

// The kernel's own bound on links followed in one path.
constexpr int kMaxLinks = 40;

// Climbs from the full path until stat succeeds, collecting the names that do not exist. With only
// /a present, /a/b/c gives existing "/a" and missing [b, c].
std::optional<Resolved> Resolve(const fs::path& folder) {
    Resolved resolved;
    fs::path probe = folder;
    int links = 0;
    while (stat(probe.c_str(), &resolved.status) != 0) {
        // Only "no such entry" lets the climb go on; a denied folder or a link loop ends it. A
        // path equal to its own parent has nothing left to climb.
        if (errno != ENOENT || probe == probe.parent_path())
            return std::nullopt;  // cannot tell; making the folder fails with the cause
        // A link to a folder not made yet: the folder is made where the link leads.
        std::error_code error;
        // stat follows links, so a link that still reads here after stat failed is one whose
        // target is absent. For a name that does not exist at all the read fails, and the name is
        // taken as missing below.
        const fs::path target = fs::read_symlink(probe, error);
        if (!error && ++links <= kMaxLinks) {
            // A relative target is joined to the link's own folder, an absolute one replaces the
            // path: /d/out leading to "e/new" becomes /d/e/new, leading to "/m/new" it becomes
            // /m/new. Names already collected stay valid below the new place.
            probe = (probe.parent_path() / target).lexically_normal();
            if (!probe.has_filename())  // "folder/"
                probe = probe.parent_path();
            continue;
        }
        // The climb meets the deepest name first, so each one goes in front to keep the list in
        // path order.
        resolved.missing.insert(resolved.missing.begin(), probe.filename().string());
        probe = probe.parent_path();
    }
    // RelationTo climbs by cutting off names, which matches the real parents only on a path free
    // of links. realpath allocates the result, hence the free deleter.
    std::unique_ptr<char, decltype(&std::free)> real(realpath(probe.c_str(), nullptr), &std::free);
    if (!real)
        return std::nullopt;
    resolved.existing = real.get();
    return resolved;
}

// The relation is one-way: Apart also covers a folder that lies above the other, so callers that
// care about nesting ask in both directions.
enum class Relation { Apart, Inside, Same };

// Where `folder` lies from `outer`: `outer`'s deepest existing folder is `folder`'s own or one
// above it (by device and inode, so bind mounts count), and the rest of `outer` continues
// `folder`'s path below it.
Relation RelationTo(const Resolved& folder, const struct stat& outer,
                    const std::vector<std::string>& outerMissing) {
    // Holds the names from `at` down to the folder, growing at the front with each step up. If /a
    // exists and outer is /a/x, not made yet, then /a/x/y has [x, y] against [x] and is Inside,
    // /a/x is Same, and /a/z stays Apart.
    std::vector<std::string> below = folder.missing;
    fs::path at = folder.existing;
    struct stat status = folder.status;
    while (true) {
        // The size test must come before std::equal, which is given no end for the second range
        // and would read past a shorter list.
        if (status.st_dev == outer.st_dev && status.st_ino == outer.st_ino &&
            below.size() >= outerMissing.size() &&
            std::equal(outerMissing.begin(), outerMissing.end(), below.begin()))
            return below.size() == outerMissing.size() ? Relation::Same : Relation::Inside;
        if (at == at.parent_path())
            return Relation::Apart;
        below.insert(below.begin(), at.filename().string());
        at = at.parent_path();
        // status must move up together with `at`, as the next round compares it.
        if (stat(at.c_str(), &status) != 0)
            return Relation::Apart;
    }
}

Relation RelationTo(const Resolved& folder, const Resolved& outer) {
    return RelationTo(folder, outer.status, outer.missing);
}

// Takes the short way by device number when the whole device is the card. Otherwise it climbs,
// because a card that is a mere folder shares its device with unrelated folders. The climb also
// catches another file system mounted on a folder of the card.
bool OnCard(const CardPlace& card, const Resolved& folder) {
    if (card.ownDevice && folder.status.st_dev == card.device)
        return true;
    // Only the device and inode are filled in, the two fields RelationTo reads. The card's root
    // exists, so its list of missing names is empty.
    struct stat root {};
    root.st_dev = card.device;
    root.st_ino = card.inode;
    return RelationTo(folder, root, {}) != Relation::Apart;
}

struct CloseDir {
    void operator()(DIR* dir) const { closedir(dir); }
};

// The first folder inside `top` that a link or a mount leads onto the card, as DEST_DIR/DCIM
// linked to the card's DCIM does: copies made there would be the originals themselves. Walks
// the folders only (files are told apart by their directory entry) and not into links.
std::string LeadOntoCard(const CardPlace& card, const fs::path& top) {
    // Folders already queued, by device and inode, so that one reachable by several mounts is
    // walked once and the walk ends.
    std::set<std::pair<dev_t, ino_t>> seen;
    std::vector<fs::path> folders{top};
    while (!folders.empty()) {
        const fs::path folder = std::move(folders.back());
        folders.pop_back();
        std::unique_ptr<DIR, CloseDir> dir(opendir(folder.c_str()));
        if (!dir)
            continue;  // an unreadable folder takes no copies either
        while (const dirent* entry = readdir(dir.get())) {
            const std::string name = entry->d_name;
            // The entry type spares a stat for ordinary files. Some file systems leave it unknown,
            // and then the stat below decides.
            if (name == "." || name == ".." ||
                (entry->d_type != DT_DIR && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN))
                continue;
            const fs::path child = folder / name;
            struct stat status {};
            if (stat(child.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
                continue;
            // The cheap test, without a climb: a folder on the card's own device, or the card's
            // root itself.
            const bool onCardDevice =
                status.st_dev == card.device && (card.ownDevice || status.st_ino == card.inode);
            // A link can land deep inside a card that is a mere folder, so links and entries of
            // unknown type also get the full climb.
            if (onCardDevice || (entry->d_type != DT_DIR && OnCard(card, child)))
                return child.string();
            if (entry->d_type != DT_LNK && seen.insert({status.st_dev, status.st_ino}).second)
                folders.push_back(child);
        }
    }
    return "";
}

// Whether a whole file system is mounted at `path` (its root, not a folder of it bound there),
// as this system's own mount table says: then everything on its device is the card.
bool MountsWholeFileSystem(const std::string& path) {
    // The mount table lists resolved paths, so the given one is resolved before the lookup.
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    libmnt_table* table = mnt_new_table_from_file("/proc/self/mountinfo");
    if (!real || table == nullptr) {
        mnt_unref_table(table);
        return false;
    }
    // Searches from the end, so that of several mounts stacked on one folder the latest is found.
    // A path that is no mount point gives no entry, hence false.
    libmnt_fs* entry = mnt_table_find_target(table, real.get(), MNT_ITER_BACKWARD);
    const char* root = entry != nullptr ? mnt_fs_get_root(entry) : nullptr;
    // The root text belongs to the table, so it is compared before the table is released. A bound
    // folder shows its own path here, such as "/DCIM", instead of "/".
    const bool whole = root != nullptr && std::string_view(root) == "/";
    mnt_unref_table(table);
    return whole;
}

// Two partitions have different device numbers but the same disk above them. An unknown disk
// matches nothing, not even another unknown one.
bool SameDisk(const Resolved& a, const Resolved& b) {
    if (a.status.st_dev == b.status.st_dev)
        return true;
    const std::string disk = DiskOf(a.status.st_dev);
    return !disk.empty() && disk == DiskOf(b.status.st_dev);
}

// A path as the caller gave it, for messages, with its resolved form. Without the latter the
// folder is passed over by the comparisons.
struct Folder {
    std::string given;
    std::optional<Resolved> resolved;
};

DestinationVerdict Refuse(std::string message, std::string hint) {
    return {std::move(message), std::move(hint), {}};
}

// Tests all folders themselves before walking into any, since the walk reads whole trees. A folder
// still to be made holds nothing to walk.
std::optional<DestinationVerdict> CardRefusal(const CardPlace& card,
                                              const std::vector<Folder>& folders) {
    for (const auto& folder : folders) {
        if (folder.resolved && OnCard(card, *folder.resolved))
            return Refuse(
                fmt::format("{} is on the card {} being imported", folder.given, card.mountPath),
                "Import into a folder on another disk.");
    }
    for (const auto& folder : folders) {
        if (!folder.resolved || !folder.resolved->missing.empty())
            continue;
        if (const std::string lead = LeadOntoCard(card, folder.resolved->existing); !lead.empty())
            return Refuse(fmt::format("{} in {} is on the card {} being imported", lead,
                                      folder.given, card.mountPath),
                          "Remove that link or mount, or import into another folder.");
    }
    return std::nullopt;
}

constexpr const char* kOwnDisk = "Give a folder on another disk.";

// Expects DEST_DIR at index 0, so the list must not be empty. An unresolved DEST_DIR drops out,
// but the backups are still compared with one another.
std::optional<DestinationVerdict> BackupRefusal(const std::vector<Folder>& folders) {
    const Folder& destination = folders.front();
    for (std::size_t i = 1; i < folders.size(); ++i) {
        const Folder& backup = folders[i];
        if (!backup.resolved)
            continue;
        if (destination.resolved) {
            const Relation relation = RelationTo(*backup.resolved, *destination.resolved);
            if (relation == Relation::Same)
                return Refuse(fmt::format("the backup folder {} is DEST_DIR itself", backup.given),
                              kOwnDisk);
            if (relation == Relation::Inside)
                return Refuse(fmt::format("the backup folder {} is inside DEST_DIR {}",
                                          backup.given, destination.given),
                              kOwnDisk);
            // Asked the other way round, because the call above reports Apart when the backup is
            // the outer folder.
            if (RelationTo(*destination.resolved, *backup.resolved) == Relation::Inside)
                return Refuse(fmt::format("DEST_DIR {} is inside the backup folder {}",
                                          destination.given, backup.given),
                              kOwnDisk);
        }
        // Looking only at earlier backups takes each pair once: with three, the pairs are 2-1, 3-1
        // and 3-2.
        for (std::size_t j = 1; j < i; ++j) {
            const Folder& other = folders[j];
            if (!other.resolved)
                continue;
            const bool same = RelationTo(*backup.resolved, *other.resolved) == Relation::Same;
            if (same || RelationTo(*backup.resolved, *other.resolved) == Relation::Inside ||
                RelationTo(*other.resolved, *backup.resolved) == Relation::Inside)
                return Refuse(fmt::format("the backup folders {} and {} {}", other.given,
                                          backup.given, same ? "are the same" : "are nested"),
                              "Give each backup a folder of its own.");
        }
    }
    return std::nullopt;
}

std::vector<Folder> Examine(const std::string& destination,
                            const std::vector<std::string>& backups) {
    // Folders that fail to resolve keep their place, so index 0 remains DEST_DIR and the backups
    // follow in the given order.
    std::vector<Folder> folders{{destination, Resolve(destination)}};
    for (const auto& backup : backups) folders.push_back({backup, Resolve(backup)});
    return folders;
}

}  // namespace

std::optional<CardPlace> PlaceOfCard(const std::string& mountPath) {
    struct stat status {};
    if (stat(mountPath.c_str(), &status) != 0)
        return std::nullopt;
    return CardPlace{mountPath, status.st_dev, status.st_ino, MountsWholeFileSystem(mountPath)};
}

bool OnCard(const CardPlace& card, const fs::path& folder) {
    const auto resolved = Resolve(folder);
    return resolved && OnCard(card, *resolved);  // unresolvable: no copy can be made there
}

// Asks the open folder itself for its device first. The climb needs a path, which the kernel gives
// as the text of the descriptor's link under /proc. Any failure on the way gives false.
bool OnCard(const CardPlace& card, int folderFd) {
    struct stat status {};
    if (fstat(folderFd, &status) != 0)
        return false;
    if (card.ownDevice && status.st_dev == card.device)
        return true;
    std::error_code error;
    const fs::path path = fs::read_symlink(fmt::format("/proc/self/fd/{}", folderFd), error);
    return !error && OnCard(card, path);
}

std::string FolderOnCard(const CardPlace& card, const std::string& destination,
                         const std::vector<std::string>& backups) {
    for (const auto& folder : Examine(destination, backups)) {
        if (folder.resolved && OnCard(card, *folder.resolved))
            return folder.given;
    }
    return "";
}

// A null card skips the card tests and leaves the comparison among the folders.
DestinationVerdict CheckDestinations(const std::string& destination,
                                     const std::vector<std::string>& backups,
                                     const CardPlace* card) {
    const std::vector<Folder> folders = Examine(destination, backups);
    if (card != nullptr) {
        if (auto refused = CardRefusal(*card, folders))
            return *refused;
    }
    if (auto refused = BackupRefusal(folders))
        return *refused;
    DestinationVerdict verdict;
    // Each backup is compared with DEST_DIR alone; two backups sharing a disk with each other
    // raise no warning.
    for (std::size_t i = 1; i < folders.size(); ++i) {
        if (folders[0].resolved && folders[i].resolved &&
            SameDisk(*folders[0].resolved, *folders[i].resolved))
            verdict.warnings.push_back(fmt::format(
                "{} and DEST_DIR are on the same disk: one failure of that disk loses both",
                folders[i].given));
    }
    return verdict;
}

// The sysfs entry is a link into the device tree. A partition resolves to .../sdb/sdb1, which has
// a "partition" file, so its parent .../sdb is returned; a whole disk has no such file and is
// returned itself. A device without an entry gives an empty string.
std::string DiskOf(dev_t device) {
    const fs::path entry =
        SystemRoot() / "sys/dev/block" / fmt::format("{}:{}", major(device), minor(device));
    std::error_code error;
    const fs::path node = fs::canonical(entry, error);
    if (error)
        return "";
    return (fs::exists(node / "partition", error) ? node.parent_path() : node).string();
}
