// A further copy of an imported file on a backup disk, made from the first copy (the card is
// read once): written under a hidden name, synced, read back and compared, then named without
// ever replacing a file. The conflict rules are the import's.
#pragma once

#include <filesystem>
#include <string>

#include "host/name_conflict.h"

enum class BackupResult { Copied, AlreadyThere, Failed };

struct BackupOutcome {
    BackupResult result = BackupResult::Failed;
    std::filesystem::path destination;  // where the copy is (or would have been)
    bool renamed = false;               // a different file held the name
    std::string cause;                  // for Failed, in plain words
};

BackupOutcome MakeBackup(const std::filesystem::path& from, const std::filesystem::path& target,
                         ConflictPolicy policy, bool verify);
