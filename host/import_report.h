// What an import reports: a line or JSON event per file (or the live line on a terminal),
// and the summary at the end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "host/import_progress.h"
#include "host/media_listing.h"
#include "host/output.h"
#include "host/source_opening.h"

struct ImportSettings;

struct ImportTally {
    uint64_t copied = 0;
    uint64_t skipped = 0;
    uint64_t failed = 0;
    uint64_t bytesCopied = 0;  // in a dry run, the bytes that would be copied
    bool interrupted = false;
};

enum class FileStatus { Copied, Skipped, Failed, WouldCopy };

struct FileOutcome {
    FileStatus status;
    std::string reason;  // for Failed
    std::string code;    // the result code's name, when the library gave one
};

class ImportReport {
  public:
    ImportReport(Output& out, const MediaListing& listing);
    void Start(const MediaItem& item);
    void Finish(const MediaItem& item, const std::string& relative,
                const std::filesystem::path& target, const FileOutcome& outcome);
    // Ends the live line; the tally of every file finished.
    ImportTally Close();

  private:
    void Count(const FileOutcome& outcome, uint64_t size);

    Output& out_;
    std::unique_ptr<ImportProgress> live_;
    ImportTally tally_;
};

void PrintSummary(Output& out, const OpenSource& open, const ImportSettings& settings,
                  const ImportTally& tally, uint64_t listed);
