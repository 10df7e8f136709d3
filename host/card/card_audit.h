// The host's own walk of a card, to tell whether the library's listing was complete: the
// library passes over folders it cannot read, so only a second look names them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/card/card_entries.h"
#include "host/client/host_formats.h"

struct UnreadableFolder {
    std::string folder;  // below the card root, e.g. DCIM/101CANON; the root itself in full
    std::string cause;   // e.g. "input/output error"
};

// What the listing says of one item, to tell card files of one shown name apart.
struct ListedFile {
    uint64_t size = 0;
    int64_t modified = 0;  // seconds since 1970
};

// The listed items by their path below the root, as the library shows it: a name that is not
// valid UTF-8 shows without its invalid bytes, so two card files can share one.
using ListedNames = std::unordered_map<std::string, std::vector<ListedFile>>;

// A listed card file whose name is not valid UTF-8.
struct NotUtf8Name {
    std::string shown;  // below the root, as listed
    ListedFile file;
    bool certain = true;  // false when another card file of that name, size and time is valid
};

struct CardAudit {
    std::vector<UnreadableFolder> unreadable;
    std::vector<std::string> unlisted;  // media files seen but not listed, below the root
    std::vector<NotUtf8Name> notUtf8;
    CardEntries files;  // the walked card's files, by their entries
    bool complete() const { return unreadable.empty() && unlisted.empty(); }
    // What a file line says of the listed item, when its card name is not valid UTF-8.
    std::string NameNote(const std::string& shown, const ListedFile& file) const;
};

// Walks `root` reading folders only (names and their types, no attribute reads where the file
// system gives the type), with the rules the listing follows: names starting with "." are
// hidden, package folders are not entered. A file counts as media when its extension is one
// of `formats` ("*" takes all). `listed` holds the listed paths, below the root; a card file
// counts as listed when its name, with invalid bytes dropped as the library drops them, is
// listed (told apart by size and time from the card files whose names give the same text).
// A folder that FAT's hidden attribute hides (System Volume Information and the like) is left
// out with all below it, as the listing leaves it out; `hidden` tells it from the folder's
// open descriptor.
using HiddenFolderTest = std::function<bool(int folderFd)>;
bool HiddenByFatAttributes(int folderFd);

CardAudit AuditCard(const std::string& root, const std::vector<HostFormat>& formats,
                    const ListedNames& listed,
                    const HiddenFolderTest& hidden = HiddenByFatAttributes);
