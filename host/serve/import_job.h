// One import started from the page: the command line's import engine run on the library's
// thread, its events (the same as `import --json`) kept for the page's event stream.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "host/history/import_history.h"
#include "host/import/import_settings.h"
#include "host/serve/event_log.h"
#include "plugin/contract/fx_interfaces.h"

struct ImportOrder {
    std::string cardId;
    std::string mountPath;
    uint64_t bytes = 0;       // of the chosen files, for the progress bar
    ImportSettings settings;  // settings.only holds the chosen card paths; never empty
    std::vector<std::string> warnings = {};  // about the folders, told before the import
};

class ImportJob {
  public:
    ImportJob(std::string id, ImportOrder order) : id_(std::move(id)), order_(std::move(order)) {}

    const std::string& id() const { return id_; }
    const ImportOrder& order() const { return order_; }
    EventLog& events() { return events_; }
    bool finished() const { return finished_; }
    // Stops after the file being copied, as a first Ctrl-C does.
    void Cancel() { stop_ = true; }

    // On the library's thread. Ends the event log with an "end" event holding the exit status.
    void Run(ISourceManager& manager, ImportHistory* history);

  private:
    std::string id_;
    ImportOrder order_;
    EventLog events_;
    std::atomic<bool> stop_ = false;
    std::atomic<bool> finished_ = false;
};
