#include "host/import/backup_copy.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "host/import/destination_folder.h"
#include "platform/linux/staged_file.h"
#include "platform/linux/unique_fd.h"

namespace fs = std::filesystem;

namespace {

std::string Plain(int error) {
    std::string text = std::strerror(error);
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

bool Taken(const fs::path& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

// Copies `from` to `target` with a read-back from the medium; 0 or an error number.
int CopyVerified(const fs::path& from, const fs::path& target, ReadBack& readBack) {
    const UniqueFd in(open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!in.valid())
        return errno;
    struct stat started {};
    uint64_t hash = 0;
    errno = 0;
    if (CopyRegularFile({in, from.c_str(), started, hash, &readBack}, target.string(),
                        CopyCheck::VerifiedOnMedium))
        return 0;
    if (Taken(target))
        return EEXIST;
    return errno != 0 ? errno : EIO;
}

}  // namespace

BackupOutcome MakeBackup(const fs::path& from, const fs::path& target, ConflictPolicy policy) {
    BackupOutcome outcome;
    outcome.destination = target;
    // Size and time pick the candidates; only equal content is the same photo.
    switch (CompareExisting(target, from, true)) {
        case ExistingName::SameFile:
            outcome.result = BackupResult::AlreadyThere;
            return outcome;
        case ExistingName::Unreadable:
            outcome.cause = fmt::format("cannot read the first copy {}", from.string());
            return outcome;
        case ExistingName::Different:
            // An earlier run may have put this very file beside the one holding the name.
            if (auto beside = SameFileBeside(target, from, true)) {
                outcome.destination = std::move(*beside);
                outcome.result = BackupResult::AlreadyThere;
                return outcome;
            }
            outcome.renamed = true;
            break;
        case ExistingName::Free:
            break;
    }
    std::vector<fs::path> created;
    if (const std::error_code made = CreateFolders(target.parent_path(), created)) {
        outcome.cause =
            fmt::format("cannot create {}: {}", target.parent_path().string(), Plain(made.value()));
        return outcome;
    }
    // What a killed run left here goes first, as the library does for its own copies.
    RemoveLeftoverTemporaries(target.parent_path().string());
    int error = 0;
    // A name taken before or while the copy was written is a conflict, resolved by the policy.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (outcome.renamed) {
            if (policy != ConflictPolicy::Rename) {
                outcome.cause = "a different file is already there";
                break;
            }
            const auto free = FreeNameBeside(target);
            if (!free) {
                outcome.cause = "no free name beside the conflicting file";
                break;
            }
            outcome.destination = *free;
        }
        ReadBack readBack;
        error = CopyVerified(from, outcome.destination, readBack);
        struct stat copy {};
        if (error == 0 && lstat(outcome.destination.c_str(), &copy) != 0)
            error = errno;
        if (error == 0) {
            outcome.result = BackupResult::Copied;
            outcome.readBack = readBack;
            outcome.identity = {copy.st_dev, copy.st_ino};
            return outcome;
        }
        if (error != EEXIST)
            break;
        outcome.renamed = true;
    }
    RemoveEmptyFolders(created);
    if (outcome.cause.empty())
        outcome.cause = error == EIO ? "the copy read back differs or cannot be read"
                                     : Plain(error != 0 ? error : EEXIST);
    return outcome;
}
