/*
 * Imports one card: RunImport opens the named source, and ImportCard does everything from the
 * checks to the copy. The order in ImportCard matters: destinations are judged first, then the
 * history is opened, and only then are folders created, so a refused run leaves no new destination
 * folders behind. CardPresent is handed to the import as a callback for telling a removed card
 * from other trouble. The history and the open source must live until ImportMedia returns, since
 * the services only point to them.
 */
#include <fmt/format.h>

#include <filesystem>

#include "host/card/destination_check.h"
#include "host/cli/commands.h"
#include "host/client/source_opening.h"
#include "host/history/import_history.h"
#include "host/import/destination_folder.h"
#include "host/report/import_media.h"

// The card is gone once the library no longer offers its volume, or its root went away.
bool CardPresent(ISourceManager& manager, const VolumeInfo& volume) {
    // With an error code the test does not throw: a mount point that has vanished or cannot be
    // examined just counts as no folder.
    std::error_code error;
    if (!std::filesystem::is_directory(volume.mountPath, error))
        return false;
    const VolumeScan scan = ScanVolumes(manager);
    if (scan.result != FX_OK)
        return true;  // cannot tell: the cause is sought elsewhere
    for (const auto& offered : scan.volumes) {
        // Compared by identifier, since another card may have been mounted at the same path in the
        // meantime.
        if (offered.identifier == volume.identifier)
            return true;
    }
    return false;
}

std::unique_ptr<ImportHistory> OpenHistory(Output& out, const HostOptions& options, bool& ok) {
    // A null result has two meanings, and `ok` separates them: true when --no-history asked for
    // none, false when the history was wanted but could not be opened. Callers must test `ok`, not
    // the pointer.
    ok = true;
    if (options.noHistory)
        return nullptr;
    const std::filesystem::path path = options.historyPath.empty()
                                           ? ImportHistory::DefaultPath()
                                           : std::filesystem::path(options.historyPath);
    if (path.empty()) {
        out.Error("no place for the import history: neither XDG_DATA_HOME nor HOME is set",
                  "Name one with --history PATH, or import without it: --no-history.");
        ok = false;
        return nullptr;
    }
    std::string error;
    auto history = ImportHistory::Open(path, error);
    if (!history) {
        out.Error(fmt::format("cannot open the import history {}: {}", path.string(), error),
                  "Name another with --history PATH, or import without it: --no-history.");
        ok = false;
    }
    return history;
}

// Carries the command line over to the import's settings. The --no-... switches are inverted here:
// noSpaceCheck = true gives spaceCheck = false. The layout is not set, because it needs the
// volume's name; ImportCard adds it.
ImportSettings ImportSettingsFrom(const HostOptions& options, const HostContext& host) {
    ImportSettings settings;
    settings.destination = options.destination;
    settings.deleteAfter = options.deleteAfter;
    settings.dryRun = options.dryRun;
    settings.verify = options.verify;
    settings.again = options.again;
    settings.spaceCheck = !options.noSpaceCheck;
    settings.onConflict = options.onConflict;
    settings.formats = host.formats;
    settings.companions = !options.noCompanions;
    settings.backups = options.backups;
    return settings;
}

int ImportCard(HostContext& host, const HostOptions& options, OpenSource& open) {
    // The place may be unknown; the check then gets a null pointer and has to judge the
    // destinations without it.
    const auto card = PlaceOfCard(open.volume.mountPath);
    const DestinationVerdict verdict =
        CheckDestinations(options.destination, options.backups, card ? &*card : nullptr);
    if (!verdict.refusal.empty()) {
        host.out.Error(verdict.refusal, verdict.hint);
        return kExitUsage;
    }
    bool ok = true;
    auto history = OpenHistory(host.out, options, ok);
    if (!ok)
        return kExitFailed;
    // The source is there and the history open: now DEST_DIR and the backup folders may be
    // made (watch made them at its start; they may have gone since).
    if (!CreateDestination(host.out, options.destination, options.dryRun))
        return kExitFailed;
    // Backup folders get the same treatment as DEST_DIR, including the dry-run switch, and one
    // that cannot be made stops the import before any file is copied.
    for (const auto& backup : options.backups) {
        if (!CreateDestination(host.out, backup, options.dryRun))
            return kExitFailed;
    }
    for (const auto& warning : verdict.warnings)
        host.out.Event(warning, {{"event", "warning"}, {"message", warning}});
    ImportServices services;
    // `history` keeps ownership and is null under --no-history.
    services.history = history.get();
    // Captures by reference, so the callback must not be kept beyond this call.
    services.cardPresent = [&host, &open] { return CardPresent(host.manager, open.volume); };
    ImportSettings settings = ImportSettingsFrom(options, host);
    if (options.layout) {
        std::string error;  // checked before the library was loaded
        // The result is dereferenced without a test and `error` is not read: this relies on the
        // earlier check having accepted the same text.
        settings.layout = TemplateLayout(*LayoutTemplate::Parse(*options.layout, error),
                                         open.volume.name, options.job);
    }
    return ImportMedia(host.out, open, settings, services);
}

int RunImport(HostContext& host, const HostOptions& options) {
    int exitCode = kExitOk;
    auto open = OpenNamedSource(host.manager, host.out, options.source, exitCode);
    if (!open)
        return exitCode;
    return ImportCard(host, options, *open);
}
