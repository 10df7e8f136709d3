/*
 * Keeps a JSON record of an import in a file and passes events on to several listeners. Create
 * makes the folder and a new file, then builds a report whose Output writes to that file in JSON
 * mode. Events reach it through listener(), and the summary, which comes last, is forced to disk.
 * ImportFanOut lets this record and the view on screen follow the same import.
 */
#include "host/report/import_report_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "host/import/destination_folder.h"
#include "host/metadata/layout_template.h"

namespace fs = std::filesystem;

// The time is UTC, so names sort by time whatever the local zone. tm_year counts from 1900 and
// tm_mon from 0: second 0 with card CARD gives import-19700101T000000Z-CARD.jsonl. The card's part
// is cut to 64 bytes.
std::string ReportFileName(int64_t secondsSince1970, const std::string& cardName) {
    const auto seconds = static_cast<std::time_t>(secondsSince1970);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    return fmt::format("import-{:04}{:02}{:02}T{:02}{:02}{:02}Z-{}.jsonl", utc.tm_year + 1900,
                       utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                       SafeComponent(cardName).substr(0, 64));
}

std::unique_ptr<ImportReportFile> ImportReportFile::Create(const fs::path& destination,
                                                           const std::string& cardName,
                                                           std::string& error) {
    const fs::path folder = HostFolder(destination);
    std::vector<fs::path> created;
    if (const std::error_code made = CreateFolders(folder, created)) {
        error = fmt::format("cannot create {}: {}", folder.string(), made.message());
        return nullptr;
    }
    const fs::path first = folder / ReportFileName(std::time(nullptr), cardName);
    // Two imports of one card in one second each keep a report of their own.
    for (unsigned counter = 1; counter < 100; ++counter) {
        // The second try adds ".2" after the whole name, as in CARD.jsonl.2, and the last adds
        // ".99".
        const fs::path path =
            counter == 1 ? first : fs::path(first.string() + fmt::format(".{}", counter));
        // O_EXCL makes the test for an existing file and its creation one step, so an earlier
        // report is never overwritten.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            break;
        std::FILE* file = fdopen(fd, "w");
        if (file == nullptr) {
            // fdopen takes over the descriptor only when it succeeds, so here it must still be
            // closed by hand.
            close(fd);
            break;
        }
        return std::unique_ptr<ImportReportFile>(new ImportReportFile(file, path));
    }
    error = fmt::format("cannot create a report in {}: {}", folder.string(), std::strerror(errno));
    return nullptr;
}

void ImportReportFile::View::OnSummary(const ImportSummary& summary) {
    ImportJsonView::OnSummary(summary);
    // The last event: a second Ctrl-C ends the process right after it.
    std::fflush(file_);
    // fsync sees only what has left the stdio buffer, hence the flush before it.
    fsync(fileno(file_));
}

// Also closes the descriptor from Create. No event may be sent to listener() after this.
ImportReportFile::~ImportReportFile() {
    std::fclose(file_);
}

// Listeners are called in the order of the vector, on the caller's thread. The pointers are not
// owned and must stay valid as long as events arrive. An event added to ImportListener needs a
// forwarder here too, or the listeners will not hear of it.
void ImportFanOut::OnAudit(const CardAudit& audit) {
    for (auto* listener : listeners_) listener->OnAudit(audit);
}
void ImportFanOut::OnFileStarted(const FileStart& start) {
    for (auto* listener : listeners_) listener->OnFileStarted(start);
}
void ImportFanOut::OnProgress(const ProgressEvent& progress) {
    for (auto* listener : listeners_) listener->OnProgress(progress);
}
void ImportFanOut::OnFile(const FileEvent& file) {
    for (auto* listener : listeners_) listener->OnFile(file);
}
void ImportFanOut::OnStopping(const StopNotice& notice) {
    for (auto* listener : listeners_) listener->OnStopping(notice);
}
void ImportFanOut::OnStart(const ImportStart& start) {
    for (auto* listener : listeners_) listener->OnStart(start);
}
void ImportFanOut::OnWaiting(const std::string& folder) {
    for (auto* listener : listeners_) listener->OnWaiting(folder);
}
void ImportFanOut::OnUnlocked(const std::string& folder, const std::string& cause) {
    for (auto* listener : listeners_) listener->OnUnlocked(folder, cause);
}
void ImportFanOut::OnError(const std::string& message, const std::string& hint) {
    for (auto* listener : listeners_) listener->OnError(message, hint);
}
void ImportFanOut::OnSummary(const ImportSummary& summary) {
    for (auto* listener : listeners_) listener->OnSummary(summary);
}
