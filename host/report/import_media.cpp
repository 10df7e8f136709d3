#include "host/report/import_media.h"

#include <unistd.h>

#include <memory>

#include "host/card/companions.h"
#include "host/import/destination_space.h"
#include "host/report/import_json_view.h"
#include "host/report/import_report_file.h"
#include "host/report/import_text_view.h"

namespace {

// The library lists companions of every format; those that follow no listed main file, and
// are not of the user's formats, are not this import's.
void KeepImportable(MediaListing& listing, const ImportSettings& settings) {
    if (!settings.companions)
        return;
    const std::vector<std::size_t> mains = FindCompanionMains(listing.items);
    std::vector<bool> wanted(listing.items.size());
    for (std::size_t i = 0; i < listing.items.size(); ++i)
        wanted[i] = MatchesFormats(listing.items[i].name, settings.formats);
    std::vector<MediaItem> kept;
    for (std::size_t i = 0; i < listing.items.size(); ++i) {
        if (wanted[i] || (mains[i] != kNoMain && wanted[mains[i]]))
            kept.push_back(std::move(listing.items[i]));
    }
    listing.items = std::move(kept);
}

}  // namespace

int ImportMedia(Output& out, OpenSource& open, const ImportSettings& settings,
                const ImportServices& services) {
    auto listed = ListOpenSource(out, open, ItemKinds::Files);
    if (!listed)
        return kExitFailed;
    KeepImportable(*listed, settings);
    std::unique_ptr<ImportListener> view;
    if (out.json())
        view = std::make_unique<ImportJsonView>(out);
    else
        view = std::make_unique<ImportTextView>(out, isatty(STDOUT_FILENO) != 0);
    std::vector<ImportListener*> listeners;
    std::unique_ptr<ImportReportFile> report;
    // A read-only destination takes no report either; the engine says so once.
    if (!settings.dryRun && !OnReadOnlyFileSystem(settings.destination)) {
        std::string error;
        report = ImportReportFile::Create(settings.destination, open.volume.name, error);
        if (report)
            listeners.push_back(&report->listener());
        else
            out.Error("no report of this import: " + error);
    }
    // The report first: what people see of a file comes once everything about it is written.
    listeners.push_back(view.get());
    ImportFanOut fanOut(listeners);
    ImportEngine engine(open, settings, services, fanOut);
    return engine.Run(*listed);
}
