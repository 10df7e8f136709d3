/*
 * Copies one file to a backup name in such a way that the name appears after the content is
 * complete and has been read back. MakeBackup first checks what already holds the name, then
 * creates the folders, lets WriteHidden fill a temporary file in the target's own folder, and
 * renames that file into place. The helpers it calls for this report 0 or an errno value, which
 * ends up as text in the outcome's cause. When writing or naming fails, the temporary file and the
 * folders made for it are removed again.
 */
#include "host/backup_copy.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/content_hash.h"
#include "host/destination_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 20;

// Lowercases the first letter so the text reads on after a colon, as in "cannot create X:
// permission denied". The cast matters because tolower is undefined for negative char values.
std::string Plain(int error) {
    std::string text = std::strerror(error);
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// Owns one descriptor and closes it on every return path. It may hold the negative result of a
// failed open, so callers test get() first. Copying is deleted because a second owner would close
// the same number again, by then perhaps another file's.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// write may accept less than asked: if it takes 4,096 of 1,048,576 bytes, the loop goes on with
// the remaining 1,044,480. A return of 0 counts as failure, since retrying it could loop forever.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Copies `from` into the open `out`: the hash of what was read, or nullopt with errno set.
std::optional<uint64_t> CopyContent(int from, int out) {
    XXH3_state_t* state = XXH3_createState();
    if (state == nullptr || XXH3_64bits_reset(state) != XXH_OK) {
        XXH3_freeState(state);
        errno = ENOMEM;
        return std::nullopt;
    }
    std::vector<char> buffer(kChunk);
    bool ok = true;
    while (ok) {
        const ssize_t got = read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // Zero is the end of the file and a success; a negative count is a read error.
            ok = got == 0;
            break;
        }
        const auto size = static_cast<std::size_t>(got);
        ok = XXH3_64bits_update(state, buffer.data(), size) == XXH_OK &&
             WriteAll(out, buffer.data(), size);
    }
    const uint64_t hash = XXH3_64bits_digest(state);
    XXH3_freeState(state);
    if (!ok)
        return std::nullopt;
    return hash;
}

// Names the finished copy without replacing anything; EEXIST when the name is taken.
int NameWithoutReplacing(const fs::path& temporary, const fs::path& target) {
    if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // These two errors mean that the flag or the call is not supported; anything else, EEXIST
    // included, is the real answer.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the no-replace flag: look first. Only this run writes here.
    struct stat status {};
    if (lstat(target.c_str(), &status) == 0)
        return EEXIST;
    return rename(temporary.c_str(), target.c_str()) == 0 ? 0 : errno;
}

// The new name is an entry in the folder, so syncing the file alone does not make the rename
// durable.
void SyncFolder(const fs::path& folder) {
    const Descriptor fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0)
        fsync(fd.get());
}

// Writes the copy under a hidden name beside `target`; the name, or an error number.
int WriteHidden(const fs::path& from, const fs::path& target, fs::path& hidden) {
    const Descriptor in(open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (in.get() < 0 || fstat(in.get(), &status) != 0)
        return errno;
    // The hidden file sits beside the target so that the later rename stays within one file
    // system. mkostemp replaces the XXXXXX in place, which is why the name is taken over after the
    // call.
    std::string name =
        (target.parent_path() / ("." + target.filename().string())).string() + ".usbsource-XXXXXX";
    const Descriptor out(mkostemp(name.data(), O_CLOEXEC));
    if (out.get() < 0)
        return errno;
    hidden = name;
    const auto hash = CopyContent(in.get(), out.get());
    // A write that returns 0 may leave errno unset, and returning 0 here would mean success.
    if (!hash)
        return errno != 0 ? errno : EIO;
    // The times are set after the content, because writing would change them again, and before
    // fsync, so that it covers them. The mask keeps the permission bits and drops setuid, setgid
    // and sticky.
    const struct timespec times[2] = {status.st_atim, status.st_mtim};
    if (futimens(out.get(), times) != 0 || fchmod(out.get(), status.st_mode & 0777) != 0 ||
        fsync(out.get()) != 0)
        return errno;
    // Read back what the disk holds now and compare it with what was read.
    const auto written = HashFile(hidden);
    if (!written || *written != *hash)
        return EIO;
    return 0;
}

}  // namespace

BackupOutcome MakeBackup(const fs::path& from, const fs::path& target, ConflictPolicy policy,
                         bool verify) {
    BackupOutcome outcome;
    outcome.destination = target;
    switch (CompareExisting(target, from, verify)) {
        case ExistingName::SameFile:
            outcome.result = BackupResult::AlreadyThere;
            return outcome;
        case ExistingName::Unreadable:
            outcome.cause = fmt::format("cannot read the first copy {}", from.string());
            return outcome;
        case ExistingName::Different:
            // An earlier run may have put this very file beside the one holding the name.
            if (auto beside = SameFileBeside(target, from, verify)) {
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
    fs::path hidden;
    int error = WriteHidden(from, target, hidden);
    // A name taken before or while the copy was written is a conflict, resolved by the policy.
    for (int attempt = 0; error == 0 && attempt < 3; ++attempt) {
        // If the target is taken between the check and the rename, attempt 0 gets EEXIST and sets
        // renamed; attempt 1 then asks for a free name, provided the policy is Rename. A name
        // already found different goes that way from attempt 0.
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
        error = NameWithoutReplacing(hidden, outcome.destination);
        if (error == 0) {
            SyncFolder(outcome.destination.parent_path());
            outcome.result = BackupResult::Copied;
            return outcome;
        }
        if (error == EEXIST) {
            outcome.renamed = true;
            error = 0;
        }
    }
    // The file has to go first, since a folder still holding it would not be empty.
    if (!hidden.empty())
        unlink(hidden.c_str());
    RemoveEmptyFolders(created);
    // Three taken names in a row leave error at 0 with no cause, so EEXIST supplies the text.
    if (outcome.cause.empty())
        outcome.cause = error == EIO ? "the copy read back differs or cannot be read"
                                     : Plain(error != 0 ? error : EEXIST);
    return outcome;
}
