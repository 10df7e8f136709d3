// The host's own walk of a card, to tell whether the library's listing was complete: the
// library passes over folders it cannot read, so only a second look names them.
#pragma once

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "host/host_formats.h"

struct UnreadableFolder {
    std::string folder;  // below the card root, e.g. DCIM/101CANON; the root itself in full
    std::string cause;   // e.g. "input/output error"
};

struct CardAudit {
    std::vector<UnreadableFolder> unreadable;
    std::vector<std::string> unlisted;  // media files seen but not listed, below the root
    bool complete() const { return unreadable.empty() && unlisted.empty(); }
};

// Walks `root` reading folders only (names and their types, no attribute reads where the file
// system gives the type), with the rules the listing follows: names starting with "." are
// hidden, package folders are not entered. A file counts as media when its extension is one
// of `formats` ("*" takes all). `listed` holds the listed paths, below the root.
// A folder that FAT's hidden attribute hides (System Volume Information and the like) is left
// out with all below it, as the listing leaves it out; `hidden` tells it from the folder's
// open descriptor.
using HiddenFolderTest = std::function<bool(int folderFd)>;
bool HiddenByFatAttributes(int folderFd);

CardAudit AuditCard(const std::string& root, const std::vector<HostFormat>& formats,
                    const std::unordered_set<std::string>& listed,
                    const HiddenFolderTest& hidden = HiddenByFatAttributes);
