/*
 * Runs one import order and turns its output into events for a reader. The start and end events
 * frame whatever ImportMedia reports through the JSON output.
 */
#include "host/import_job.h"

#include "host/import_media.h"
#include "host/output.h"
#include "host/source_opening.h"

void ImportJob::Run(ISourceManager& manager) {
    Output out(true, [this](const nlohmann::json& event) { events_.Append(event); });
    events_.Append({{"event", "start"},
                    {"id", id_},
                    {"card", order_.cardId},
                    {"files", order_.paths.size()},
                    {"bytes", order_.bytes},
                    {"destination", order_.destination}});
    int exitCode = kExitOk;
    // On failure exitCode is what OpenNamedSource left in it, and the end event still follows.
    auto open = OpenNamedSource(manager, out, order_.mountPath, exitCode);
    if (open) {
        const ImportSettings settings{.destination = order_.destination,
                                      .deleteAfter = order_.deleteAfter,
                                      .only = order_.paths,
                                      .stop = &stop_};
        exitCode = ImportMedia(out, *open, settings);
    }
    events_.Append({{"event", "end"}, {"exitCode", exitCode}});
    // Set before Close, so a reader woken by the closing finds the job finished.
    finished_ = true;
    events_.Close();
}
