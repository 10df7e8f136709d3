#include "host/import_media.h"

#include <fmt/format.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "host/import_progress.h"
#include "host/interrupt.h"
#include "host/media_listing.h"
#include "host/result_names.h"
#include "host/utf16_text.h"

namespace fs = std::filesystem;

namespace {

struct ImportTally {
    uint64_t copied = 0;
    uint64_t skipped = 0;
    uint64_t failed = 0;
    uint64_t bytesCopied = 0;
    bool interrupted = false;
};

enum class FileStatus { Copied, Skipped, Failed, WouldCopy };

struct FileOutcome {
    FileStatus status;
    std::string reason;  // for Failed
    std::string code;    // the result code's name, when the library gave one
};

// Told 100 by Acquire once the copy is done; the live line already tracks that.
bool OnCopyDone(long& /*percent*/) {
    return true;
}

FileOutcome FromResult(FxResult result, bool deleteAfter) {
    if (result == FX_OK)
        return {FileStatus::Copied, {}, {}};
    if (result == FX_E_EXISTS)
        return {FileStatus::Skipped, {}, {}};
    const std::string code = ResultName(result);
    if (result == FX_E_ACCESS && deleteAfter) {
        return {FileStatus::Failed, "copied, but the original could not be removed", code};
    }
    return {FileStatus::Failed, code, code};
}

FileOutcome AcquireOne(MediaItem& item, const fs::path& target, const ImportSettings& settings) {
    std::error_code error;
    if (settings.dryRun) {
        return {fs::exists(target, error) ? FileStatus::Skipped : FileStatus::WouldCopy, {}, {}};
    }
    fs::create_directories(target.parent_path(), error);
    if (error) {
        return {FileStatus::Failed,
                fmt::format("cannot create {}: {}", target.parent_path().string(), error.message()),
                {}};
    }
    const auto destination = ToUtf16(target.string());
    if (!destination)
        return {FileStatus::Failed, "the destination path is not UTF-8", {}};
    return FromResult(item.item->Acquire(Units(*destination), settings.deleteAfter, OnCopyDone),
                      settings.deleteAfter);
}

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
    return fmt::format("{} {} ({})",
                       outcome.status == FileStatus::Copied ? "copied " : "would copy", relative,
                       FormatBytes(size));
}

class ImportReport {
  public:
    ImportReport(Output& out, const MediaListing& listing) : out_(out) {
        uint64_t bytes = 0;
        for (const auto& item : listing.items) bytes += item.size;
        if (!out.json() && isatty(STDOUT_FILENO)) {
            live_ = std::make_unique<ImportProgress>(out, listing.items.size(), bytes);
        }
    }

    void Start(const MediaItem& item) {
        if (live_)
            live_->StartFile(item.size);
    }

    void Finish(const MediaItem& item, const std::string& relative, const fs::path& target,
                const FileOutcome& outcome) {
        Count(outcome, item.size);
        nlohmann::json event = {
            {"event", "file"},      {"status", StatusName(outcome.status)}, {"path", item.path},
            {"relative", relative}, {"destination", target.string()},       {"size", item.size}};
        if (!outcome.code.empty())
            event["code"] = outcome.code;
        if (outcome.status == FileStatus::Failed)
            event["reason"] = outcome.reason;
        const std::string line = FileLine(outcome, relative, item.size);
        if (live_) {
            live_->FinishFile(item.size, outcome.status == FileStatus::Copied ? item.size : 0);
            if (outcome.status == FileStatus::Failed)
                live_->Print(line);
        } else {
            out_.Event(line, event);
        }
    }

    ImportTally Close() {
        live_.reset();
        return tally_;
    }

  private:
    void Count(const FileOutcome& outcome, uint64_t size) {
        switch (outcome.status) {
            case FileStatus::Copied:
                ++tally_.copied;
                tally_.bytesCopied += size;
                break;
            case FileStatus::WouldCopy:
                ++tally_.copied;
                break;
            case FileStatus::Skipped:
                ++tally_.skipped;
                break;
            case FileStatus::Failed:
                ++tally_.failed;
                break;
        }
    }

    Output& out_;
    std::unique_ptr<ImportProgress> live_;
    ImportTally tally_;
};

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

}  // namespace

std::optional<std::string> CheckDestination(Output& out, std::string_view folder) {
    std::error_code error;
    const fs::path path = fs::absolute(fs::path(folder), error).lexically_normal();
    const auto status = fs::status(path, error);
    if (!fs::exists(status)) {
        out.Error(fmt::format("destination {} does not exist", folder),
                  fmt::format("Create it first: mkdir -p {}", folder));
        return std::nullopt;
    }
    if (!fs::is_directory(status)) {
        out.Error(fmt::format("destination {} is not a folder", folder),
                  "Name the folder the media should go into.");
        return std::nullopt;
    }
    std::string text = path.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

std::optional<std::string> PathBelowRoot(std::string_view itemPath, std::string_view root) {
    std::string prefix(root);
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
    if (!itemPath.starts_with(prefix))
        return std::nullopt;
    const std::string_view relative = itemPath.substr(prefix.size());
    // Split by hand: path iteration folds "//" and would let "/etc" through as absolute.
    for (std::size_t start = 0;;) {
        const std::size_t slash = relative.find('/', start);
        const std::string_view component = relative.substr(start, slash - start);
        if (component.empty() || component == "." || component == "..")
            return std::nullopt;
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return std::string(relative);
}

int ImportMedia(Output& out, OpenSource& open, const ImportSettings& settings) {
    MediaListing listing = ListMedia(*open.source.get(), ItemKinds::Files);
    if (listing.result != FX_OK) {
        out.Error(fmt::format("cannot list the media of {}", open.volume.mountPath),
                  listing.result);
        return kExitFailed;
    }
    WatchForInterrupt();
    ImportReport report(out, listing);
    bool interrupted = false;
    for (auto& item : listing.items) {
        if (InterruptRequested()) {
            interrupted = true;
            break;
        }
        const auto relative = PathBelowRoot(item.path, open.volume.mountPath);
        report.Start(item);
        if (!relative) {
            report.Finish(item, item.path, {},
                          {FileStatus::Failed, "not below the volume root", {}});
            continue;
        }
        const fs::path target = fs::path(settings.destination) / *relative;
        report.Finish(item, *relative, target, AcquireOne(item, target, settings));
    }
    ImportTally tally = report.Close();
    tally.interrupted = interrupted;
    PrintSummary(out, open, settings, tally, listing.items.size());
    if (tally.interrupted)
        return kExitInterrupted;
    return tally.failed == 0 ? kExitOk : kExitFailed;
}
