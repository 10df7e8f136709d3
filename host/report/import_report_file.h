// A record of each import in DEST_DIR/.usbsource/: the same events as --json, one per line,
// in a file named for the time and the card, so that people can see later what came from
// which card.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/console/output.h"
#include "host/import/import_events.h"
#include "host/report/import_json_view.h"

class ImportReportFile {
  public:
    // nullptr, with `error` set, when the file cannot be created.
    static std::unique_ptr<ImportReportFile> Create(const std::filesystem::path& destination,
                                                    const std::string& cardName,
                                                    std::string& error);
    ~ImportReportFile();
    ImportReportFile(const ImportReportFile&) = delete;
    ImportReportFile& operator=(const ImportReportFile&) = delete;

    ImportListener& listener() { return view_; }
    const std::filesystem::path& path() const { return path_; }

  private:
    // The --json view, with the file made durable once the summary is in.
    class View : public ImportJsonView {
      public:
        View(Output& out, std::FILE* file) : ImportJsonView(out), file_(file) {}
        void OnSummary(const ImportSummary& summary) override;

      private:
        std::FILE* file_;
    };

    ImportReportFile(std::FILE* file, std::filesystem::path path)
        : file_(file), path_(std::move(path)), out_(true, file), view_(out_, file) {}

    std::FILE* file_;
    std::filesystem::path path_;
    Output out_;
    View view_;
};

// Tells every event to each listener in turn.
class ImportFanOut : public ImportListener {
  public:
    explicit ImportFanOut(std::vector<ImportListener*> listeners)
        : listeners_(std::move(listeners)) {}

    void OnAudit(const CardAudit& audit) override;
    void OnFileStarted(const FileStart& start) override;
    void OnProgress(const ProgressEvent& progress) override;
    void OnFile(const FileEvent& file) override;
    void OnStopping(const StopNotice& notice) override;
    void OnStart(const ImportStart& start) override;
    void OnWaiting(const std::string& folder) override;
    void OnUnlocked(const std::string& folder, const std::string& cause) override;
    void OnError(const std::string& message, const std::string& hint) override;
    void OnSummary(const ImportSummary& summary) override;

  private:
    std::vector<ImportListener*> listeners_;
};

// The report file's name: import-20261223T101112Z-CARD.jsonl, the card name made safe.
std::string ReportFileName(int64_t secondsSince1970, const std::string& cardName);
