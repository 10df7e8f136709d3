// Which card a volume is, for the import history: its label, and the serial number its file
// system was given when the card was formatted (FAT's volume ID, exFAT's serial), which tells
// apart two cards that a camera labelled alike.
#pragma once

#include <string>

#include "host/client/volume_scan.h"
#include "host/history/import_history.h"

// The serial comes from the system's by-uuid links, which every user may read; empty when the
// volume has none there (the history then goes by the label alone).
CardIdentity IdentifyCard(const VolumeInfo& volume);

// The file system's serial of the volume mounted at `mountPath`, from `systemRoot`'s mount
// table and /dev/disk/by-uuid links; empty when unknown.
std::string VolumeSerial(const std::string& systemRoot, const std::string& mountPath);
