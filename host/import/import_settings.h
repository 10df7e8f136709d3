// How one import runs, as the command line (or any other front end) chose.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "host/client/host_formats.h"
#include "host/import/destination_layout.h"
#include "host/import/name_conflict.h"

struct ImportSettings {
    std::string destination;  // an absolute folder without a trailing "/"
    bool deleteAfter = false;
    bool dryRun = false;
    bool verify = false;  // "already there" needs equal content too
    bool again = false;   // import what the history already knows
    bool spaceCheck = true;
    ConflictPolicy onConflict = ConflictPolicy::Rename;
    DestinationLayout layout = CardFolderLayout();
    bool companions = true;            // sidecars and raw+JPEG pairs follow their main file
    std::vector<std::string> backups;  // more absolute folders, each receiving a copy
    std::vector<HostFormat> formats;   // what the card walk counts as media
    // Card paths to import, as a page's choice; empty: every listed file.
    std::set<std::string> only = {};
};
