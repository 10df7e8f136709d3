/*
 * Routes each file's outcome to one of two forms, chosen once at construction: the live line when
 * stdout is a terminal and JSON is off, else one event per file. Finish adds the outcome to the
 * tally in both forms. Close ends the live line and hands the tally back, so it belongs before
 * PrintSummary, whose text would otherwise mix with the redraws.
 */
#include "host/import_report.h"

#include <fmt/format.h>
#include <unistd.h>

#include "host/import_media.h"

namespace fs = std::filesystem;

namespace {

const char* StatusName(FileStatus status) {
    switch (status) {
        case FileStatus::Copied:
            return "copied";
        case FileStatus::Skipped:
            return "skipped";
        case FileStatus::Failed:
            return "failed";
        case FileStatus::WouldCopy:
            return "would-copy";
    }
    return "";
}

std::string FileLine(const FileOutcome& outcome, const std::string& relative, uint64_t size) {
    switch (outcome.status) {
        case FileStatus::Skipped:
            return fmt::format("skipped {} (already there)", relative);
        case FileStatus::Failed:
            return fmt::format("failed  {}: {}", relative, outcome.reason);
        case FileStatus::Copied:
        case FileStatus::WouldCopy:
            break;
    }
    // The space after "copied" pads it to the seven letters of "skipped", so that the paths line
    // up.
    return fmt::format("{} {} ({})",
                       outcome.status == FileStatus::Copied ? "copied " : "would copy", relative,
                       FormatBytes(size));
}

}  // namespace

ImportReport::ImportReport(Output& out, const MediaListing& listing) : out_(out) {
    uint64_t bytes = 0;
    // Files that end up skipped count too: Finish passes their full size as handled, so the
    // progress can still reach this total.
    for (const auto& item : listing.items) bytes += item.size;
    if (!out.json() && isatty(STDOUT_FILENO)) {
        live_ = std::make_unique<ImportProgress>(out, listing.items.size(), bytes);
    }
}

void ImportReport::Start(const MediaItem& item) {
    if (live_)
        live_->StartFile(item.size);
}

void ImportReport::Finish(const MediaItem& item, const std::string& relative,
                          const fs::path& target, const FileOutcome& outcome) {
    Count(outcome, item.size);
    const std::string line = FileLine(outcome, relative, item.size);
    if (live_) {
        // Only a real copy adds copied bytes; counting skipped files would inflate the throughput
        // and with it the estimate for the next file.
        live_->FinishFile(item.size, outcome.status == FileStatus::Copied ? item.size : 0);
        // Other outcomes show only in the live counters; a failure needs a line that stays.
        if (outcome.status == FileStatus::Failed)
            live_->Print(line);
        return;
    }
    nlohmann::json event = {
        {"event", "file"},      {"status", StatusName(outcome.status)}, {"path", item.path},
        {"relative", relative}, {"destination", target.string()},       {"size", item.size}};
    // The code and reason keys are left out when they do not apply, so a reader of the events must
    // not count on them.
    if (!outcome.code.empty())
        event["code"] = outcome.code;
    if (outcome.status == FileStatus::Failed)
        event["reason"] = outcome.reason;
    out_.Event(line, event);
}

ImportTally ImportReport::Close() {
    // Destroying the live line joins its thread and ends the line with a newline.
    live_.reset();
    return tally_;
}

void ImportReport::Count(const FileOutcome& outcome, uint64_t size) {
    switch (outcome.status) {
        case FileStatus::Copied:
        // Files of a dry run land in `copied` too; PrintSummary then words them as "to copy".
        case FileStatus::WouldCopy:
            ++tally_.copied;
            tally_.bytesCopied += size;
            break;
        case FileStatus::Skipped:
            ++tally_.skipped;
            break;
        case FileStatus::Failed:
            ++tally_.failed;
            break;
    }
}
// `listed` is passed beside the tally because an interrupted run handles fewer files: 3 copied, 1
// skipped and 0 failed of 10 leaves 6 not handled.
void PrintSummary(Output& out, const OpenSource& open, const ImportSettings& settings,
                  const ImportTally& tally, uint64_t listed) {
    const char* copiedWord = settings.dryRun ? "to copy" : "copied";
    std::string line = fmt::format(
        "{} {} ({}), {} skipped (already there), {} failed, of {} files from {} into {}",
        tally.copied, copiedWord, FormatBytes(tally.bytesCopied), tally.skipped, tally.failed,
        listed, open.volume.mountPath, settings.destination);
    if (tally.interrupted) {
        line +=
            "\nInterrupted: stopped after the current file. Run the same command again to "
            "copy the rest.";
    }
    out.Event(line, {{"event", "summary"},
                     {"copied", tally.copied},
                     {"skipped", tally.skipped},
                     {"failed", tally.failed},
                     {"listed", listed},
                     {"bytes", tally.bytesCopied},
                     {"dryRun", settings.dryRun},
                     {"interrupted", tally.interrupted},
                     {"source", open.volume.mountPath},
                     {"destination", settings.destination}});
}
