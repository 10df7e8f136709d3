// The counts of one import and the summary made of them. The engine feeds it each file's
// event; the progress thread reads it as well, so it guards itself.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host/card/card_audit.h"
#include "host/import/import_events.h"
#include "host/import/import_settings.h"

class ImportTallyKeeper {
  public:
    // `source` is the card's mount path; the settings name the destination and the backups.
    ImportTallyKeeper(std::string source, const ImportSettings& settings);

    // Once the card is listed: one tally per backup folder, and the files to account for.
    void Begin(uint64_t listed);
    void SetListed(uint64_t listed);
    void NoteAudit(const CardAudit& audit);
    void Count(const FileEvent& event);
    // The fatal cause that ends the run before its next file.
    void Stop(std::string cause);
    bool Stopped() const;

    // The counts so far, as the progress line shows them.
    ImportTally Counts() const;
    ImportSummary Summary(bool interrupted, std::string signal) const;
    // 0 all done, 1 something failed or the card was not completely read, 130 interrupted.
    static int ExitCode(const ImportSummary& summary);

  private:
    // Called with mutex_ held.
    void CountBackups(const FileEvent& event);

    const std::string source_;
    const ImportSettings& settings_;
    mutable std::mutex mutex_;  // guards what follows
    ImportTally tally_;
    std::string stoppedBy_;
    std::vector<std::string> conflictPaths_;
    std::vector<std::string> unrecorded_;
    std::vector<std::pair<std::string, uint64_t>> keptCauses_;
    std::vector<BackupTally> backupTallies_;
    bool cardIncomplete_ = false;
    uint64_t unreadableFolders_ = 0;
    uint64_t unlistedFiles_ = 0;
};

// The files the run came to: every result but "not reached".
uint64_t FilesDone(const ImportTally& tally);
