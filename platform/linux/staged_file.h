// platform/linux/: the only place that calls the operating system.
#pragma once

#include <sys/types.h>

#include <string>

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
