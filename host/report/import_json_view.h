// An import for scripts: every event as one JSON object on a line of stdout.
#pragma once

#include "host/console/output.h"
#include "host/import/import_events.h"

// Writes an import's events to an Output as JSON, one override per event, and keeps no state but
// the reference out_. The Output must outlive the view. OnFileStarted is not overridden, so the
// start of a file adds no line of its own.
class ImportJsonView : public ImportListener {
  public:
    explicit ImportJsonView(Output& out) : out_(out) {}

    void OnAudit(const CardAudit& audit) override;
    void OnStart(const ImportStart& start) override;
    void OnProgress(const ProgressEvent& progress) override;
    void OnFile(const FileEvent& file) override;
    void OnStopping(const StopNotice& notice) override;
    void OnWaiting(const std::string& folder) override;
    void OnUnlocked(const std::string& folder, const std::string& cause) override;
    void OnError(const std::string& message, const std::string& hint) override;
    void OnSummary(const ImportSummary& summary) override;

  private:
    Output& out_;
};

nlohmann::json SummaryJson(const ImportSummary& summary);
