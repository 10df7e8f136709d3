// A further copy of an imported file on a backup disk, made from the first copy (the card is
// read once) with the staged copy of the Linux mechanisms: staged beside the target under a
// locked temporary, synced, read back from its medium and compared, then named without ever
// replacing a file. The conflict rules are the import's; a file already there counts only when
// its content is equal (size and time only pick the candidates).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "host/import/name_conflict.h"
#include "platform/linux/tree_copy.h"

enum class BackupResult { Copied, AlreadyThere, Failed };

struct BackupOutcome {
    BackupResult result = BackupResult::Failed;
    std::filesystem::path destination;  // where the copy is (or would have been)
    bool renamed = false;               // a different file held the name
    std::string cause;                  // for Failed, in plain words
    std::optional<ReadBack> readBack;   // for Copied: what the read-back of the new copy found
    std::pair<dev_t, ino_t> identity;   // for Copied: the new copy's device and inode
};

BackupOutcome MakeBackup(const std::filesystem::path& from, const std::filesystem::path& target,
                         ConflictPolicy policy);
