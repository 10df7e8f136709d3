/*
 * Copies a card file and removes the original only when its checks pass. Move takes one of three
 * ways: a plain copy that keeps the original, a plain copy followed by RemoveProven, or the
 * library's own copy-and-delete. RemoveProven hashes the card file, holds each copy against that
 * hash through CheckCopy, hashes the card file again and only then deletes. The same open
 * OpenCardFile runs through these steps, so they all speak of one file even if its name changes
 * hands. RefusalCause words a refusal afterwards.
 */
#include "host/import/original_removal.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>

#include "host/client/utf16_text.h"
#include "platform/linux/data_copy.h"
#include "platform/linux/fat_attributes.h"
#include "platform/linux/resolve_beneath.h"
#include "platform/linux/unique_fd.h"

namespace fs = std::filesystem;

namespace {

// Looks at the open file, not its name: a file replaced under the same name can still pass here,
// which is why RemoveProven also asks StillNames.
bool Unchanged(const OpenCardFile& file) {
    struct stat now {};
    return fstat(file.fd.get(), &now) == 0 && IdentityOf(now).Unchanged(IdentityOf(file.status));
}

// The card file's bytes as it holds them now, read through its own entry's descriptor.
std::optional<uint64_t> HashCardFile(const OpenCardFile& file) {
    // The length must equal the size in `status`, so a file cut short or grown gives nullopt
    // rather than the hash of other content.
    uint64_t hash = 0;
    uint64_t length = 0;
    if (!HashFile(file.fd.get(), hash, length) ||
        length != static_cast<uint64_t>(file.status.st_size))
        return std::nullopt;
    return hash;
}

bool IsRegularFile(const fs::path& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

OpenCardFile OriginalRemoval::OpenOriginal(const std::string& shown, uint64_t size,
                                           int64_t modified) const {
    return card_.Open(shown, size, modified);
}

// Looks at the original alone, never at a destination or copy. Validity comes first because the
// protection check needs an open descriptor.
std::string OriginalRemoval::Foresee(const OpenCardFile& original) const {
    if (!original.valid())
        return original.cause;
    return IsProtectedOnCamera(original.fd.get()) ? kProtectedCause : "";
}

FxResult OriginalRemoval::Move(IMediaItem& item, const std::string& shown,
                               const OpenCardFile& original, const fs::path& target,
                               const std::u16string& targetUnits, bool (*progress)(long&),
                               RemovalVerdict& verdict) const {
    // Cleared first, so a reused verdict carries nothing over; if no copy gets made it stays blank
    // and the result alone tells of the failure.
    verdict = {};
    const unsigned short* units = Units(targetUnits);
    // The folder stands in for the target, which does not exist yet, when asking where the copy
    // will land.
    const UniqueFd folder(open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string unfit;
    if (!original.valid())
        unfit = original.cause;
    else if (card_.Holds(folder.get()))
        unfit = "its destination is on the card itself";
    else if (IsProtectedOnCamera(original.fd.get()))
        unfit = kProtectedCause;
    // The file is still imported when its original must stay: the delete flag is false, and the
    // cause is reported even if the copy fails.
    if (!unfit.empty()) {
        const FxResult result = item.Acquire(units, false, progress);
        verdict.copied = result == FX_OK;
        verdict.keptCause = unfit;
        return result;
    }
    // Where the library's own read-back may be answered by a cache, copy, then prove the copy
    // here, where such a read-back does not count.
    if (!ReadBackReachesMedium(folder.get())) {
        // The copy is passed on without a read-back, so CheckCopy makes its own. A refused removal
        // does not change the result: FX_OK then means copied, and only the verdict tells that the
        // original stayed.
        const FxResult result = item.Acquire(units, false, progress);
        if (result == FX_OK)
            verdict = RemoveProven(item, shown, original, {{target}});
        return result;
    }
    // The result shows how far the move got: FX_OK is copied and removed, FX_E_ACCESS is copied
    // with the original refused, and FX_E_FAIL counts as copied only if a regular file stands at
    // the target.
    const FxResult result = item.Acquire(units, true, progress);
    if (result == FX_OK) {
        verdict.copied = verdict.removed = true;
    } else if (result == FX_E_ACCESS) {
        verdict.copied = true;
        verdict.keptCause = RefusalCause(shown, original);
    } else if (result == FX_E_FAIL && IsRegularFile(target)) {
        // Acquire names only complete copies, and never over a file that was there: this one
        // is ours, and the library kept the original because it changed meanwhile.
        verdict.copied = true;
        verdict.keptCause = "it changed while it was copied";
    }
    return result;
}

// Runs the tests from cheap to costly and answers with the first that fails; reading the whole
// copy back comes after the checks on what and where the file is.
std::string OriginalRemoval::CheckCopy(const CountedCopy& copy, const OpenCardFile& original,
                                       uint64_t cardHash,
                                       std::vector<std::pair<dev_t, ino_t>>& seen) const {
    // Opened through any links and mounts on the way: what counts is the file reached.
    const UniqueFd fd(open(copy.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat status {};
    if (!fd.valid() || fstat(fd.get(), &status) != 0)
        return fmt::format("its copy {} cannot be read", copy.path.string());
    if (!S_ISREG(status.st_mode))
        return fmt::format("its copy {} is not a regular file", copy.path.string());
    if (card_.Holds(fd.get()))
        return fmt::format("its copy {} is on the card itself", copy.path.string());
    // Device and inode name the file itself, so two paths that meet through a link or a bind mount
    // give the same pair and count once.
    const std::pair<dev_t, ino_t> identity{status.st_dev, status.st_ino};
    if (std::find(seen.begin(), seen.end(), identity) != seen.end())
        return fmt::format("its copy {} is the same file as another of its copies",
                           copy.path.string());
    seen.push_back(identity);
    ReadBack readBack;
    // A read-back made as the copy was written counts for that very file only.
    if (copy.readBack && copy.identity == identity)
        readBack = *copy.readBack;
    else if (!ReadBackFromMedium(fd.get(), readBack))
        return fmt::format("its copy {} cannot be read back", copy.path.string());
    // A matching hash read from a cache would say nothing about the bytes on the medium, so the
    // depth is tested before the content.
    if (readBack.depth != ReadBackDepth::Medium)
        return fmt::format("its copy {} could only be read back through a cache",
                           copy.path.string());
    if (readBack.hash != cardHash ||
        readBack.length != static_cast<uint64_t>(original.status.st_size))
        return fmt::format("its copy {} differs from the card file", copy.path.string());
    return "";
}

RemovalVerdict OriginalRemoval::RemoveProven(IMediaItem& item, const std::string& shown,
                                             const OpenCardFile& original,
                                             const std::vector<CountedCopy>& copies) const {
    RemovalVerdict verdict;
    // Set before any check: callers come here with their copies made, and a failed proof affects
    // only the original.
    verdict.copied = true;
    if (!original.valid()) {
        verdict.keptCause = original.cause;
        return verdict;
    }
    // Without this the loop below would pass with nothing checked and the original would go
    // without a copy.
    if (copies.empty()) {
        verdict.keptCause = "it has no copy";
        return verdict;
    }
    // Unchanged runs after the hashing, so a write during the read is noticed as well.
    const auto cardHash = HashCardFile(original);
    if (!cardHash || !Unchanged(original)) {
        verdict.keptCause = "the card file changed since it was listed";
        return verdict;
    }
    // Starting with the original's own identity makes a copy path that leads back to the card file
    // fail as a duplicate.
    std::vector<std::pair<dev_t, ino_t>> seen = {{original.status.st_dev, original.status.st_ino}};
    for (const CountedCopy& copy : copies) {
        verdict.keptCause = CheckCopy(copy, original, *cardHash, seen);
        if (!verdict.keptCause.empty())
            return verdict;
    }
    // A rewrite since the copies were made shows here; the name must still hold this file.
    const auto again = HashCardFile(original);
    if (!again || *again != *cardHash || !Unchanged(original) ||
        !card_.StillNames(shown, original)) {
        verdict.keptCause = "it changed on the card while it was copied";
        return verdict;
    }
    if (item.Delete() == FX_OK)
        verdict.removed = true;
    else
        verdict.keptCause = RefusalCause(shown, original);
    return verdict;
}

// No copy is looked for here. The shared name is tested before the item is touched, and `cause` is
// written only on refusal, so a caller should pass it in empty.
FxResult OriginalRemoval::Delete(IMediaItem& item, const std::string& shown,
                                 const OpenCardFile& original, std::string& cause) const {
    if (!card_.SharingName(shown).empty()) {
        cause = kSharedNameCause;
        return FX_E_ACCESS;
    }
    const FxResult result = item.Delete();
    if (result != FX_OK)
        cause = RefusalCause(shown, original);
    return result;
}

// Works the cause out from the state found after the refusal, so the order of tests matters: on a
// read-only mount the write check below would fail too and be reported as a permission problem.
std::string OriginalRemoval::RefusalCause(const std::string& shown,
                                          const OpenCardFile& original) const {
    if (original.valid() && IsProtectedOnCamera(original.fd.get()))
        return kProtectedCause;
    const UniqueFd folder = card_.OpenFolderOf(shown);
    struct statvfs volume {};
    if (folder.valid() && fstatvfs(folder.get(), &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0)
        return kReadOnlyCardCause;
    // Removing an entry needs write permission on its folder, not on the file; AT_EACCESS tests
    // the effective user.
    if (folder.valid() && faccessat(folder.get(), ".", W_OK, AT_EACCESS) != 0)
        return kPermissionCause;
    if (original.valid() && !card_.StillNames(shown, original))
        return "the card file changed since it was listed";
    return "the card refused the removal";
}
