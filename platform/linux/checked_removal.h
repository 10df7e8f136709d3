// Removal of what a copy took from the card, each entry only while its name still holds it
// unchanged, and of what a failed copy made itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/linux/unique_fd.h"

// One entry that a verified copy took from the card, as it stood when its copy began; a
// folder lists every entry copied from it.
struct CopiedEntry {
    std::string name;
    FileIdentity identity;
    std::vector<CopiedEntry> children;
    uint64_t hash = 0;  // a regular file's contents as they were read (HashFile's)
};

// Whether the item open at `item`, an entry of the open folder `folder`, may be removed: write
// access to the folder, on a file system not mounted read-only (which the access test alone
// would not show to root), and not a file protected on the camera (fat_attributes.h), which
// the card's own world treats as locked.
bool IsDeletable(int folder, int item);

// The entry `name` of the open folder `folder` itself, never followed: readable where it can
// be, so that the driver can be asked about it, else as a path only (a link, or a file that
// cannot be read).
UniqueFd OpenEntry(int folder, const std::string& name);

// Unlinks the entry `name` of the open folder `folder` (a folder must be empty) only while the
// name still holds `expected` unchanged (FileIdentity::Holds) and the item open at `held` is
// that same one as it stands now (-1: nothing held, as for a link). The name is examined last,
// right before it is unlinked.
Removal UnlinkIfStill(int folder, const std::string& name, int held, const FileIdentity& expected);

// Removes `entry` of the open folder `folder` and, for a folder, what was copied from it,
// bottom-up, each by name relative to its open folder and never through a link. A file or link
// goes only while its name holds it unchanged, a regular file only once its contents were read
// again and found as copied (times too coarse to show a rewrite of the same size are common on
// cards); a folder only while its name holds it and it is empty once its copied entries are
// gone. Everything is first checked as a whole, so a change found there, or an entry that
// may not be removed (IsDeletable), keeps all of it; a change found while removing keeps that
// entry and what holds it.
Removal RemoveCopied(int folder, const CopiedEntry& entry);

// Removes the folder `name` of the open folder `folder` with whatever it holds now, by names
// relative to open folders and never following a link. Stops at the first entry it cannot
// remove.
bool RemoveFolderTree(int folder, const std::string& name);

// Names of the entries of the open folder `folder` but "." and "..", in directory order; false
// when it cannot be read through.
bool ReadFolderNames(int folder, std::vector<std::string>& names);

// Removes the item at the destination path `path`, one the copy itself made: a file or a link
// with unlink, a folder with everything below it (links inside are removed, never followed).
// True when the item is gone.
bool RemoveItemAt(const std::string& path);
