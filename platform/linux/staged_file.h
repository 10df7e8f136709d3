// New files and folders that appear under their name only once complete: staged beside the
// destination, named without replacing anything, and the hidden temporaries with their locks
// and the sweep of those a killed copy left.
#pragma once

#include <errno.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/linux/unique_fd.h"

// Who makes a new name durable: Commit, by syncing the folder, or a caller that syncs the
// folder itself once it has filled it (a tree built under a temporary name).
enum class NameSync { Now, ByCaller };

// A file written in its destination's folder that appears under the destination name only
// when Commit succeeds, and never replaces anything there. It is an unnamed temporary where
// the file system allows one, else a hidden temporary name. Whatever was not committed is
// removed when the object goes away.
class StagedFile {
  public:
    StagedFile() = default;
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Creates the staging file with `mode` (limited by the umask); false when it cannot.
    bool Open(const std::string& destination, mode_t mode);
    int fd() const { return file_.get(); }

    // Syncs the data, gives the file its name and, with NameSync::Now, syncs the folder. False
    // when the name is taken or any step fails; nothing is then left under the name.
    bool Commit(NameSync nameSync);

  private:
    bool OpenHidden(mode_t mode);
    bool LinkUnnamed();

    UniqueFd folder_;
    UniqueFd file_;
    std::string name_;
    std::string hiddenName_;  // empty for an unnamed temporary
    bool committed_ = false;
};

// Renames `from` to `to`, both in `folder`, never replacing anything already at `to`. Where
// the file system refuses renameat2's no-replace flag (some FUSE and FAT drivers), `to` is
// claimed with an empty placeholder of the same kind and renamed over: the name never shows
// partial data and nobody else's item is replaced.
bool RenameWithoutReplacing(int folder, const char* from, const char* to, bool isFolder);

// The folder that holds `path` ("." for a bare name, "/" for an entry of the root) and the
// last component of `path`. Neither strips a trailing "/".
std::string ParentFolder(const std::string& path);
std::string LastComponent(const std::string& path);

// A fresh hidden name for a temporary beside the destination, short enough for any file
// system whatever the destination's own name.
std::string HiddenTemporaryName();

// True for the names that HiddenTemporaryName gives, and for no other.
bool IsHiddenTemporaryName(std::string_view name);

// Calls `create` with fresh hidden names until it succeeds, or fails for another reason than
// the name being taken. Answers the name that `create` made, or an empty text.
template <class Create>
std::string CreateUnderHiddenName(Create create) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string name = HiddenTemporaryName();
        if (create(name.c_str()))
            return name;
        if (errno != EEXIST)
            break;
    }
    return {};
}

// Hidden temporaries (HiddenTemporaryName) carry an advisory lock while they are written, so
// that a later copy can tell those of a copy still under way from those a killed one left.
enum class TemporaryLock {
    Held,           // this open file now holds the lock
    Unsupported,    // the file system has no locks
    HeldElsewhere,  // another open file holds it: a copy is writing
};

// Takes the lock on the open temporary `fd` without waiting.
TemporaryLock LockTemporary(int fd);

// Opens the hidden folder `name` in the folder `parent` and locks it; invalid when it cannot
// be opened or another process holds it. A file system without locks gives it unlocked.
UniqueFd OpenLockedTemporaryFolder(int parent, const char* name);

// Removes from `folder` the hidden temporaries that no live process holds and that have not
// changed for a minute (younger ones may be between their creation and their lock). Where the
// file system has no locks they are left, and the log says so once per folder. A folder is
// looked through at most once a minute, so that a thousand copies into it read it once.
void RemoveLeftoverTemporaries(const std::string& folder);
