/*
 * Runs one import from start to end on the calling thread and reports it through the job's event
 * log. The log opens with "accepted" and any warnings, and closes after "end", also when the card
 * could not be opened.
 */
#include "host/serve/import_job.h"

#include "host/cli/commands.h"
#include "host/client/source_opening.h"
#include "host/console/output.h"
#include "host/report/import_media.h"

void ImportJob::Run(ISourceManager& manager, ImportHistory* history) {
    Output out(true, [this](const nlohmann::json& event) { events_.Append(event); });
    // The engine tells its own "start" once it has planned the files; this comes at once.
    events_.Append({{"event", "accepted"},
                    {"id", id_},
                    {"card", order_.cardId},
                    {"files", order_.settings.only.size()},
                    {"bytes", order_.bytes},
                    {"destination", order_.settings.destination}});
    for (const auto& warning : order_.warnings)
        events_.Append({{"event", "warning"}, {"message", warning}});
    int exitCode = kExitOk;
    auto open = OpenNamedSource(manager, out, order_.mountPath, exitCode);
    // Otherwise the engine is skipped, and the "end" event carries the exit code left by the
    // failed opening.
    if (open) {
        ImportServices services;
        services.history = history;
        services.cardPresent = [&manager, &open] { return CardPresent(manager, open->volume); };
        services.stopRequested = [this] { return stop_.load(); };
        exitCode = ImportMedia(out, *open, order_.settings, services);
    }
    events_.Append({{"event", "end"}, {"exitCode", exitCode}});
    // Set before the log closes, so a reader who sees the end of the stream finds the job finished
    // and can order the next import.
    finished_ = true;
    events_.Close();
}
