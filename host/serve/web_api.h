// The page's routes: its own files and the JSON API described in the README.
#pragma once

#include <httplib.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "host/client/plugin_worker.h"
#include "host/history/import_history.h"
#include "host/import/import_settings.h"
#include "host/metadata/thumb_maker.h"
#include "host/serve/card_catalog.h"
#include "host/serve/event_log.h"
#include "host/serve/import_job.h"

struct ServeDefaults {
    ImportSettings settings;           // the page proposes its destination and --delete-after
    ImportHistory* history = nullptr;  // for imports, on the library's thread
    ImportHistory* lookups = nullptr;  // the same database, for the web threads to read
    std::string layout;                // --layout as given; empty: the card's own folders
    std::string job;                   // --job, for {job}
};

class WebApi {
  public:
    WebApi(PluginWorker& worker, ISourceManager& manager, CardCatalog& catalog, ThumbMaker& thumbs,
           ServeDefaults defaults);

    void Register(httplib::Server& server);

    // On the library's thread: reads the volumes again and tells the pages when they changed.
    void RefreshCards();
    // Event streams end soon after, so the server can stop.
    void Stop() { stopping_ = true; }

  private:
    void Page(const httplib::Request& request, httplib::Response& response);
    void Items(const httplib::Request& request, httplib::Response& response);
    void Thumb(const httplib::Request& request, httplib::Response& response);
    void StartImport(const httplib::Request& request, httplib::Response& response);
    void ImportEvents(const httplib::Request& request, httplib::Response& response);
    void CancelImport(const httplib::Request& request, httplib::Response& response);
    void CardEvents(httplib::Response& response);
    void Stream(httplib::Response& response, std::shared_ptr<EventLog> log, std::size_t from);

    std::shared_ptr<const CardFiles> FilesOf(const CardEntry& card);
    bool ChooseLayout(const nlohmann::json& body, const VolumeInfo& volume,
                      ImportSettings& settings, std::string& message) const;
    bool ChooseBackups(const nlohmann::json& body, ImportSettings& settings,
                       std::string& message) const;
    std::shared_ptr<ImportJob> Job(const std::string& id);

    PluginWorker& worker_;
    ISourceManager& manager_;
    CardCatalog& catalog_;
    ThumbMaker& thumbs_;
    ServeDefaults defaults_;
    EventLog cardEvents_;  // one "cards" event per change of the set of cards
    std::atomic<bool> stopping_ = false;
    std::mutex lookupsLock_;
    std::mutex jobsLock_;
    std::shared_ptr<ImportJob> job_;  // the latest; one runs at a time
    unsigned jobCount_ = 0;
};
