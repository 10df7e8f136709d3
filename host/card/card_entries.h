// The card's own files, reached through their directory entries as the card gave them. A shown
// name may be lossy (bytes that are not valid UTF-8 are dropped) and may name another file, so
// nothing that decides about a card file opens it by its shown name: it asks here.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/card/destination_check.h"
#include "host/card/file_system_place.h"
#include "platform/linux/unique_fd.h"

// One card file, open through its own entry while it is the file the listing named.
struct OpenCardFile {
    UniqueFd fd;  // invalid when it could not be opened
    struct stat status {};
    std::string cause;  // why it is not open, in plain words
    int error = 0;      // the open's errno, when the open itself failed

    bool valid() const { return fd.valid(); }
};

class CardEntries {
  public:
    CardEntries() = default;  // no card: nothing opens
    CardEntries(UniqueFd root, std::map<std::string, std::vector<std::string>> entries);

    // Opens the card file listed as `shown` (below the root) of `size` and `modified`, through
    // its entry, below the root without following links.
    OpenCardFile Open(const std::string& shown, uint64_t size, int64_t modified) const;
    // The entries (below the root, as bytes) that show as `shown`, when more than one does.
    std::vector<std::string> SharingName(const std::string& shown) const;
    // Whether the entry of `shown` still holds the open `file`, looked up now.
    bool StillNames(const std::string& shown, const OpenCardFile& file) const;
    // The folder that holds the entry of `shown`, open; invalid when it cannot be opened.
    UniqueFd OpenFolderOf(const std::string& shown) const;
    // Whether the open file or folder `fd` lies on the card, reached through whatever links or
    // mounts: as the destination check judges it, or on the card's file system at or below
    // the card's root there (which a bind mount of a folder of it elsewhere cannot hide).
    bool Holds(int fd) const;

  private:
    // The entry of `shown`, or an empty text when several show so.
    std::string EntryOf(const std::string& shown) const;

    std::shared_ptr<const UniqueFd> root_;
    std::optional<CardPlace> place_;                  // of the root
    std::optional<FileSystemPlace> fileSystemPlace_;  // the same, within its file system
    // Shown paths that do not name their own entry: those of names that are not valid UTF-8,
    // with every entry (the valid twin too) that shows as each.
    std::map<std::string, std::vector<std::string>> entries_;
};

// The cause given for an item whose shown name is shared.
inline constexpr const char* kSharedNameCause = "another file on the card shows the same name";
