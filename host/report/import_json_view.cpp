/*
 * Turns import events into JSON objects, each tagged by its "event" key, and hands them to out_,
 * which writes one per line. Keys with nothing to tell are mostly left out, so a reader has to
 * test for them first. Wording for people, in "message" and "lines", comes from the
 * import_summary_text functions instead of being built here. SummaryJson stands outside the class
 * and needs no Output, so the closing object can be built without printing it.
 */
#include "host/report/import_json_view.h"

#include "host/report/import_summary_text.h"

namespace {

// None yields an empty string that OnFile never writes, since it tests for None first. The switch
// has no default, so a compiler can warn when a new Conflict value has no name here.
const char* ConflictName(Conflict conflict) {
    switch (conflict) {
        case Conflict::Renamed:
            return "renamed";
        case Conflict::Skipped:
            return "skipped";
        case Conflict::Failed:
            return "failed";
        case Conflict::None:
            break;
    }
    return "";
}

// These words are the values of the "original" key, so scripts may depend on them. Untouched has
// none, and OnFile then omits the key.
const char* OriginalName(Original original) {
    switch (original) {
        case Original::Removed:
            return "removed";
        case Original::Kept:
            return "kept";
        case Original::WouldRemove:
            return "would-remove";
        case Original::Untouched:
            break;
    }
    return "";
}

}  // namespace

// A complete audit writes nothing; the event appears only when something on the card was missed.
void ImportJsonView::OnAudit(const CardAudit& audit) {
    if (audit.complete())
        return;
    // Starting from an explicit array makes an empty list come out as [] and not as null.
    nlohmann::json unreadable = nlohmann::json::array();
    for (const auto& folder : audit.unreadable)
        unreadable.push_back({{"folder", folder.folder}, {"cause", folder.cause}});
    out_.Json({{"event", "audit"}, {"unreadable", unreadable}, {"unlisted", audit.unlisted}});
}

void ImportJsonView::OnStart(const ImportStart& start) {
    out_.Json({{"event", "start"},
               {"files", start.files},
               {"bytes", start.bytes},
               {"bytesToCopy", start.bytesToCopy}});
}

void ImportJsonView::OnProgress(const ProgressEvent& progress) {
    out_.Json({{"event", "progress"},
               {"file", progress.relative},
               {"bytes", progress.bytes},
               {"total", progress.total},
               {"filesDone", progress.filesDone},
               {"filesTotal", progress.filesTotal},
               {"runBytes", progress.runBytesDone},
               {"runTotal", progress.runBytesTotal}});
}

// The six keys set at the start are there for every file, whatever its result. Those added below
// depend on what happened to it.
void ImportJsonView::OnFile(const FileEvent& file) {
    nlohmann::json event = {
        {"event", "file"},           {"status", ResultName(file.result)}, {"path", file.cardPath},
        {"relative", file.relative}, {"destination", file.destination},   {"size", file.size}};
    // The two conflict keys travel together: a reader that finds "conflict" also finds
    // "conflictWith".
    if (file.conflict != Conflict::None) {
        event["conflict"] = ConflictName(file.conflict);
        event["conflictWith"] = file.conflictWith;
    }
    if (!file.cause.empty())
        event["cause"] = file.cause;
    if (!file.code.empty())
        event["code"] = file.code;
    if (file.original != Original::Untouched)
        event["original"] = OriginalName(file.original);
    if (!file.keptCause.empty())
        event["keptCause"] = file.keptCause;
    if (!file.historyNote.empty())
        event["history"] = file.historyNote;
    if (!file.nameNote.empty())
        event["nameNote"] = file.nameNote;
    // The source of a date means nothing without the date, so "dateSource" is written only beside
    // "captured".
    if (!file.captured.empty()) {
        event["captured"] = file.captured;
        event["dateSource"] = file.dateSource;
    }
    if (!file.backups.empty()) {
        nlohmann::json backups = nlohmann::json::array();
        for (const auto& backup : file.backups) {
            nlohmann::json copy = {{"destination", backup.destination}, {"status", backup.result}};
            // Written only when true; a missing "renamed" means the backup kept its name.
            if (backup.renamed)
                copy["renamed"] = true;
            if (!backup.cause.empty())
                copy["cause"] = backup.cause;
            backups.push_back(copy);
        }
        event["backups"] = backups;
    }
    out_.Json(event);
}

void ImportJsonView::OnStopping(const StopNotice& notice) {
    nlohmann::json event = {{"event", "stopping"},
                            {"file", notice.currentFile},
                            {"bytesLeft", notice.bytesLeft},
                            {"message", StoppingLine(notice)}};
    // The raw signal name is given here, SIGINT included, although StoppingLine leaves that one
    // out of its sentence.
    if (!notice.signal.empty())
        event["signal"] = notice.signal;
    out_.Json(event);
}

void ImportJsonView::OnWaiting(const std::string& folder) {
    out_.Json({{"event", "waiting"}, {"folder", folder}, {"message", WaitingLine(folder)}});
}

// Goes out as a "note" and not as an "error", so a script that counts errors does not count a
// missing lock.
void ImportJsonView::OnUnlocked(const std::string& folder, const std::string& cause) {
    out_.Json({{"event", "note"}, {"message", UnlockedLine(folder, cause)}, {"path", folder}});
}

// Output::Error builds the "error" event itself and adds "hint" only when it is not empty.
void ImportJsonView::OnError(const std::string& message, const std::string& hint) {
    out_.Error(message, hint);
}

void ImportJsonView::OnSummary(const ImportSummary& summary) {
    out_.Json(SummaryJson(summary));
}

// Holds the counts as numbers and, under "lines", the same sentences people read, so scripts need
// not parse text. "cardComplete" is the opposite of cardIncomplete: true means that nothing was
// missed.
nlohmann::json SummaryJson(const ImportSummary& summary) {
    const ImportTally& t = summary.tally;
    nlohmann::json json = {{"event", "summary"},
                           {"listed", t.listed},
                           {"copied", t.copied},
                           {"alreadyThere", t.alreadyThere},
                           {"alreadyImported", t.alreadyImported},
                           {"conflicts", t.conflicts},
                           {"conflictsRenamed", t.conflictsRenamed},
                           {"conflictsSkipped", t.conflictsSkipped},
                           {"conflictsFailed", t.conflictsFailed},
                           {"failed", t.failed},
                           {"notReached", t.notReached},
                           {"bytes", t.bytesCopied},
                           {"dryRun", summary.dryRun},
                           {"interrupted", summary.interrupted},
                           {"cardComplete", !summary.cardIncomplete},
                           {"unreadableFolders", summary.unreadableFolders},
                           {"unlistedFiles", summary.unlistedFiles},
                           {"conflictPaths", summary.conflictPaths},
                           {"unrecorded", summary.unrecorded},
                           {"source", summary.source},
                           {"destination", summary.destination},
                           {"lines", SummaryLines(summary)}};
    // Without deleteAfter these keys are absent, which differs from "removed" being 0: that says
    // removal was asked for and no original was removed.
    if (summary.deleteAfter) {
        json["removed"] = t.removed;
        json["originalsKept"] = t.originalsKept;
        json["keptCauses"] = summary.keptCauses;
    }
    // A dry run has no backup results to give, so the key is left out, as AddBackupLines leaves
    // out its lines.
    if (!summary.backups.empty() && !summary.dryRun) {
        nlohmann::json backups = nlohmann::json::array();
        for (const BackupTally& backup : summary.backups) {
            backups.push_back({{"folder", backup.folder},
                               {"copied", backup.copied},
                               {"alreadyThere", backup.alreadyThere},
                               {"failed", backup.failed}});
        }
        json["backups"] = backups;
    }
    // Each of the three stop keys is tested by itself, so one can appear without the others.
    if (!summary.stoppedBy.empty())
        json["stoppedBy"] = summary.stoppedBy;
    if (!summary.stoppedDuring.empty())
        json["stoppedDuring"] = summary.stoppedDuring;
    if (!summary.signal.empty())
        json["signal"] = summary.signal;
    return json;
}
