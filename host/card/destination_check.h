// Where an import's copies may go: never onto the card being imported (they would go when it
// is formatted, and under --delete-after they would be the only ones), and each backup a
// folder of its own. Folders are judged as the kernel will reach them: links and mounts
// resolved, folders not made yet by the deepest one that exists. The command line, watch and
// the page judge once, before anything is created; OnCard is cheap enough to ask again for
// each folder a copy goes into, as a link made inside DEST_DIR later leads elsewhere.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct CardPlace {
    std::string mountPath;  // as the volume names it, for messages
    dev_t device = 0;       // of the card's root, which a bind mount of it shares
    ino_t inode = 0;
    // A whole file system is mounted there, so everything on `device` is the card. Not so for
    // a folder that stands for a card (the demo's, a test's) or one bound there.
    bool ownDevice = false;
};

// nullopt when the card's root cannot be examined.
std::optional<CardPlace> PlaceOfCard(const std::string& mountPath);

// Whether the folder, made or not yet, resolves onto the card.
bool OnCard(const CardPlace& card, const std::filesystem::path& folder);
bool OnCard(const CardPlace& card, int folderFd);

struct DestinationVerdict {
    std::string refusal;  // empty when the folders are accepted
    std::string hint;
    std::vector<std::string> warnings;  // accepted, but worth saying before the import
};

// DEST_DIR and the backup folders (absolute, as ResolveDestination gives them), against one
// another and, when `card` is given, against the card with every folder inside them that a
// link or mount leads elsewhere. Creates nothing.
DestinationVerdict CheckDestinations(const std::string& destination,
                                     const std::vector<std::string>& backups,
                                     const CardPlace* card);

// The first of DEST_DIR and the backups that itself resolves onto the card; empty when none.
std::string FolderOnCard(const CardPlace& card, const std::string& destination,
                         const std::vector<std::string>& backups);

// The whole disk that holds the block device `device`, read from sysfs below the system root
// (/sys/dev/block/MAJ:MIN, its parent for a partition); empty when unknown.
std::string DiskOf(dev_t device);
