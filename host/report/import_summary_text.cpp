/*
 * Builds the sentences that describe an import, from the line for one file to the closing summary.
 * The functions only return text and print nothing, and they share no state. The helpers return
 * fragments that bring their own leading comma or bracket, or an empty string, so that FileLine
 * and SummaryLines can join them without testing each. The JSON view uses several of the results
 * too, so a change of wording also reaches its output.
 */
#include "host/report/import_summary_text.h"

#include <fmt/format.h>

#include <filesystem>
#include <string_view>

#include "host/console/progress_line.h"

namespace fs = std::filesystem;

namespace {

// Only a count of 1 takes the singular: "0 files", "1 file", "2 files".
std::string Plural(uint64_t count, const char* one, const char* many) {
    return fmt::format("{} {}", count, count == 1 ? one : many);
}

// Begins with a comma because it is put at the end of a finished line; Untouched adds nothing.
std::string OriginalPart(const FileEvent& file) {
    switch (file.original) {
        case Original::Removed:
            return ", original removed";
        case Original::WouldRemove:
            return ", would remove the original";
        case Original::Kept:
            return fmt::format(", original kept ({})", file.keptCause);
        case Original::Untouched:
            break;
    }
    return "";
}

// "2 of them under a new name beside a different file": a part of a count, never added to it.
std::string OfThem(uint64_t part, uint64_t whole, std::string_view what) {
    // With a part of 2, a whole of 5 gives "2 of them ..." and a whole of 2 gives the bare phrase,
    // since it then holds for them all. A part of 0 gives nothing.
    if (part == 0)
        return "";
    if (part == whole)
        return fmt::format("{}", what);
    return fmt::format("{} of them {}", part, what);
}

// With 5 copied and 2 of those renamed, this reads "5 copied (SIZE; 2 of them under a new name
// beside a different file)". Without renamed files the brackets hold the size alone.
std::string CopiedPart(const ImportSummary& summary) {
    const ImportTally& t = summary.tally;
    const std::string renamed =
        OfThem(t.conflictsRenamed, t.copied,
               summary.dryRun ? "would be imported under a new name beside a different file"
                              : "under a new name beside a different file");
    return fmt::format("{} {} ({}{}{})", t.copied, summary.dryRun ? "to copy" : "copied",
                       FormatBytes(t.bytesCopied), renamed.empty() ? "" : "; ", renamed);
}

// Only --on-conflict skip skips; a companion is skipped with its main file.
std::string SkippedPart(const ImportSummary& summary) {
    const uint64_t skipped = summary.tally.conflictsSkipped;
    if (skipped == 0)
        return "";
    return fmt::format(", {} {} (a different file has the name)", skipped,
                       summary.dryRun ? "to skip" : "skipped");
}

// The number of failures is shown even when it is 0, unlike the skipped and not reached counts.
// With 3 failed, 1 of them by conflict, it reads ", 3 failed (1 of them because a different file
// has the name)".
std::string FailedPart(const ImportTally& t) {
    const std::string conflicts =
        OfThem(t.conflictsFailed, t.failed, "because a different file has the name");
    return fmt::format(", {} failed{}", t.failed,
                       conflicts.empty() ? "" : fmt::format(" ({})", conflicts));
}

// What each backup folder received; a file short of one counts as failed, original kept.
void AddBackupLines(const ImportSummary& summary, std::vector<std::string>& lines) {
    if (summary.dryRun)
        return;
    for (const BackupTally& backup : summary.backups) {
        std::string line =
            fmt::format("backup {}: {} copied, {} already there, {} failed", backup.folder,
                        backup.copied, backup.alreadyThere, backup.failed);
        // One failure with deleteAfter set adds "(that file is counted as failed, originals kept
        // on the card; run again to make the missing copies)".
        if (backup.failed != 0) {
            line += fmt::format(" ({} counted as failed{}; run again to make the missing copies)",
                                backup.failed == 1 ? "that file is" : "those files are",
                                summary.deleteAfter ? ", originals kept on the card" : "");
        }
        lines.push_back(line);
    }
}

// Ctrl-C needs no naming: the person who pressed it is looking. Other signals came from
// elsewhere (a service manager, a closed terminal) and are named.
bool NamedSignal(const std::string& signal) {
    // An empty name counts as unnamed as well, so a stop without a known signal is worded like
    // Ctrl-C.
    return !signal.empty() && signal != "SIGINT";
}

}  // namespace

// ImportJsonView writes these words as the "status" of a file, so changing one changes what
// scripts read.
const char* ResultName(FileResult result) {
    switch (result) {
        case FileResult::Copied:
            return "copied";
        case FileResult::WouldCopy:
            return "would-copy";
        case FileResult::AlreadyThere:
            return "already-there";
        case FileResult::AlreadyImported:
            return "already-imported";
        case FileResult::ConflictSkipped:
            return "conflict-skipped";
        case FileResult::Failed:
            return "failed";
        case FileResult::NotReached:
            return "not-reached";
    }
    return "";
}

std::string FileLine(const FileEvent& file) {
    const std::string original = OriginalPart(file);
    switch (file.result) {
        case FileResult::Copied:
        case FileResult::WouldCopy: {
            // The extra space after "copied" pads it to the length of "skipped", so that the file
            // names line up; "failed" is padded the same way below.
            const char* verb = file.result == FileResult::Copied ? "copied " : "would copy";
            // A conflict, a layout or a renamed main file puts the copy elsewhere than the
            // card's path.
            const std::string as = file.elsewhere ? " as " + file.destination : "";
            // A group moves whole: the cause says when the name taken was another member's.
            std::string why;
            // A cause, when there is one, replaces the standard reason. The note about the name is
            // separate and can follow either, each part bringing its own "; " to stand after the
            // size.
            if (file.conflict == Conflict::Renamed)
                why = file.cause.empty() ? "; a different file has its name" : "; " + file.cause;
            if (!file.nameNote.empty())
                why += "; " + file.nameNote;
            return fmt::format("{} {}{} ({}{}){}", verb, file.relative, as, FormatBytes(file.size),
                               why, original);
        }
        // Only the last part of each path is compared. DCIM/A.JPG stored as 2026/A.JPG gets the
        // short line, because just the folder differs; stored as 2026/B.JPG it gets the one with
        // "as".
        case FileResult::AlreadyThere:
            // Beside a conflicting file, where an earlier run put it.
            if (fs::path(file.destination).filename() != fs::path(file.relative).filename())
                return fmt::format("already there {} (as {}){}", file.relative, file.destination,
                                   original);
            return fmt::format("already there {}{}", file.relative, original);
        case FileResult::AlreadyImported:
            return fmt::format("already imported {} (copy at {}){}", file.relative,
                               file.destination, original);
        case FileResult::ConflictSkipped:
            // The cause is the more exact reason, so it wins; the path of the conflicting file is
            // named only when there is no cause.
            if (!file.cause.empty())
                return fmt::format("skipped {}: {}", file.relative, file.cause);
            return fmt::format("skipped {}: a different file is at {}", file.relative,
                               file.conflictWith);
        case FileResult::Failed:
        case FileResult::NotReached:
            break;
    }
    return fmt::format("failed  {}: {}", file.relative, file.cause);
}

// The order of the lines is fixed: totals, backups, removals, conflicts, files not recorded, gaps
// in reading the card, then why the import stopped. Only the first line is always present.
std::vector<std::string> SummaryLines(const ImportSummary& summary) {
    const ImportTally& t = summary.tally;
    std::vector<std::string> lines;
    // Both kinds count as already there, and the history's share is then named as a part. With 3
    // and 2 the text is "5 already there (2 known from the import history)".
    std::string there = fmt::format("{} already there", t.alreadyThere + t.alreadyImported);
    if (t.alreadyImported != 0)
        there += fmt::format(" ({} known from the import history)", t.alreadyImported);
    const std::string notReached =
        t.notReached == 0 ? "" : fmt::format(", {} not reached", t.notReached);
    // The fragments for skipped and not reached files are empty at 0, so a plain run reads "5
    // copied (SIZE), 5 already there, 1 failed, of 11 files from SOURCE into DESTINATION".
    lines.push_back(fmt::format("{}, {}{}{}{}, of {} from {} into {}", CopiedPart(summary), there,
                                SkippedPart(summary), FailedPart(t), notReached,
                                Plural(t.listed, "file", "files"), summary.source,
                                summary.destination));
    AddBackupLines(summary, lines);
    if (summary.deleteAfter) {
        // In a dry run t.removed is worded as what would be removed. Each kept cause is added as
        // it stands, after a comma.
        std::string removal = summary.dryRun
                                  ? fmt::format("would remove {} from the card", t.removed)
                                  : fmt::format("{} removed from the card", t.removed);
        for (const auto& kept : summary.keptCauses) removal += fmt::format(", {}", kept);
        lines.push_back(removal);
    }
    for (const auto& path : summary.conflictPaths) lines.push_back("conflict: " + path);
    // The count comes first and the paths follow, one line each; both are missing when every file
    // was recorded.
    if (!summary.unrecorded.empty()) {
        lines.push_back(fmt::format("{} not recorded in the import history",
                                    Plural(summary.unrecorded.size(), "file", "files")));
    }
    for (const auto& path : summary.unrecorded) lines.push_back("not recorded: " + path);
    if (summary.cardIncomplete) {
        // Collecting the parts first lets the join put a comma between them only when both folders
        // and files were missed.
        std::vector<std::string> parts;
        if (summary.unreadableFolders != 0) {
            parts.push_back(fmt::format("{} unreadable",
                                        Plural(summary.unreadableFolders, "folder", "folders")));
        }
        if (summary.unlistedFiles != 0) {
            parts.push_back(fmt::format(
                "{} not listed", Plural(summary.unlistedFiles, "media file", "media files")));
        }
        lines.push_back(fmt::format("card not completely read: {}", fmt::join(parts, ", ")));
    }
    if (!summary.stoppedBy.empty())
        lines.push_back(fmt::format("stopped: {}", summary.stoppedBy));
    if (summary.interrupted) {
        const std::string by = NamedSignal(summary.signal) ? " by " + summary.signal : "";
        const std::string during = summary.stoppedDuring.empty()
                                       ? ""
                                       : fmt::format(" during {}, whose partial copy was discarded",
                                                     summary.stoppedDuring);
        // The advice to run again is given only if files failed or were not reached. A signal that
        // arrives when nothing is left to do gets no such advice.
        const bool rest = t.notReached != 0 || t.failed != 0;
        // With SIGTERM during A.MP4 and files left, this reads "interrupted by SIGTERM during
        // A.MP4, whose partial copy was discarded. Run the same command again to copy the rest."
        lines.push_back(fmt::format("interrupted{}{}.{}", by, during,
                                    rest ? " Run the same command again to copy the rest." : ""));
    }
    return lines;
}

std::string WaitingLine(const std::string& folder) {
    return fmt::format("waiting for another import into {} to finish", folder);
}

std::string UnlockedLine(const std::string& folder, const std::string& cause) {
    return fmt::format("no lock on {}: {}", folder, cause);
}

std::string StoppingLine(const StopNotice& notice) {
    // True for SIGINT and for an empty signal name, which both get the Ctrl-C wording and no
    // prefix.
    const bool ctrlC = !NamedSignal(notice.signal);
    const std::string by = ctrlC ? "" : notice.signal + ": ";
    const char* again = ctrlC ? "Ctrl-C again to stop now" : "a second signal or Ctrl-C stops now";
    // With no file in progress there is no name or size to give, so bytesLeft is not used.
    if (notice.currentFile.empty())
        return fmt::format("{}stopping before the next file; {}", by, again);
    // SIGTERM during A.MP4 gives "SIGTERM: stopping after A.MP4, SIZE left; a second signal or
    // Ctrl-C stops now".
    return fmt::format("{}stopping after {}, {} left; {}", by, notice.currentFile,
                       FormatBytes(notice.bytesLeft), again);
}
