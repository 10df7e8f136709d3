// An import for people: a line per file on stdout (failures on stderr), the live line on a
// terminal, and the summary.
#pragma once

#include <chrono>
#include <mutex>

#include "host/console/output.h"
#include "host/console/progress_line.h"
#include "host/import/import_events.h"

class ImportTextView : public ImportListener {
  public:
    // `live`: stdout is a terminal; file lines give way to one redrawn line.
    ImportTextView(Output& out, bool live) : out_(out), live_(live) {}

    void OnAudit(const CardAudit& audit) override;
    void OnStart(const ImportStart& start) override;
    void OnFileStarted(const FileStart& start) override;
    void OnProgress(const ProgressEvent& progress) override;
    void OnFile(const FileEvent& file) override;
    void OnStopping(const StopNotice& notice) override;
    void OnWaiting(const std::string& folder) override;
    void OnUnlocked(const std::string& folder, const std::string& cause) override;
    void OnError(const std::string& message, const std::string& hint) override;
    void OnSummary(const ImportSummary& summary) override;

  private:
    void Above(const std::string& line, bool error);  // under lock_
    void Draw();                                      // under lock_
    void Clear();                                     // under lock_

    Output& out_;
    bool live_;
    std::mutex lock_;
    ProgressSnapshot shown_;
    uint64_t filesDone_ = 0;
    uint64_t bytesDone_ = 0;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point lastDrawn_;
};
