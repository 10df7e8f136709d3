// fxhost: loads the usbsource library as a media-import host does and runs one command.
#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "host/card/companions.h"
#include "host/card/demo_card.h"
#include "host/card/destination_check.h"
#include "host/cli/command_line.h"
#include "host/cli/commands.h"
#include "host/client/host_formats.h"
#include "host/client/plugin_library.h"
#include "host/client/source_opening.h"
#include "host/console/interrupt.h"
#include "host/import/destination_folder.h"
#include "host/metadata/layout_template.h"

namespace {

std::optional<std::vector<HostFormat>> ChooseFormats(Output& out, const HostOptions& options) {
    if (!options.formats)
        return DefaultFormats();
    std::string error;
    auto formats = ParseFormats(*options.formats, error);
    if (!formats)
        out.Error(error);
    return formats;
}

// The demo's destination may be new: it is created, unless something else stands there.
bool CreateDemoDestination(Output& out, const std::string& destination) {
    std::error_code error;
    std::filesystem::create_directories(destination, error);
    if (!error || std::filesystem::is_directory(destination))
        return true;
    out.Error(fmt::format("cannot create the destination {}: {}", destination, error.message()),
              "Give another folder: scripts/demo DEST_DIR");
    return false;
}

// The demo card must be in place, and the library pointed at it, before the library loads.
std::unique_ptr<DemoCard> PrepareDemo(Output& out) {
    // From here a first Ctrl-C ends the demo through its summary, removing the sample card.
    WatchForInterrupt();
    try {
        auto demo = DemoCard::Build();
        setenv("USBSOURCE_SYSROOT", demo->systemRoot().c_str(), 1);
        return demo;
    } catch (const std::filesystem::filesystem_error& error) {
        out.Error(fmt::format("cannot build the sample card: {}", error.what()),
                  "Set TMPDIR to a writable folder with about 100 MB free.");
        return nullptr;
    }
}

bool Imports(const HostOptions& options) {
    return options.command == "import" || options.command == "watch" || options.command == "serve";
}

// Judged before any folder is made.
bool GoodLayout(Output& out, const HostOptions& options) {
    std::string error;
    if (!options.layout || LayoutTemplate::Parse(*options.layout, error))
        return true;
    out.Error("bad --layout: " + error,
              "For example: --layout '{year}/{year}-{month}-{day}/{name}'");
    return false;
}

// DEST_DIR and the backup folders as absolute paths, judged against one another before any is
// made. `import` makes them only once its source was found and the card judged, so that a
// mistyped source leaves no new folder behind; watch makes them now, serve its proposed
// backups (the page prepares each import's destination).
bool PrepareImportFolders(Output& out, HostOptions& options) {
    const bool serve = options.command == "serve";
    if (!serve) {
        const auto destination = ResolveDestination(out, options.destination);
        if (!destination)
            return false;
        options.destination = *destination;
    }
    for (auto& backup : options.backups) {
        const auto folder = ResolveDestination(out, backup);
        if (!folder)
            return false;
        backup = *folder;
    }
    if (!serve) {
        const DestinationVerdict verdict =
            CheckDestinations(options.destination, options.backups, nullptr);
        if (!verdict.refusal.empty()) {
            out.Error(verdict.refusal, verdict.hint);
            return false;
        }
    }
    if (options.command == "import")
        return true;
    std::vector<std::string> folders = options.backups;
    if (!serve)
        folders.insert(folders.begin(), options.destination);
    for (const auto& folder : folders) {
        if (!CreateDestination(out, folder, options.dryRun))
            return false;
    }
    return true;
}

int RunCommand(HostContext& host, const HostOptions& options, const DemoCard* demo) {
    if (options.command == "sources")
        return RunSources(host);
    if (options.command == "list")
        return RunList(host, options);
    if (options.command == "import")
        return RunImport(host, options);
    if (options.command == "watch")
        return RunWatch(host, options);
    if (options.command == "delete")
        return RunDelete(host, options);
    if (options.command == "serve")
        return RunServe(host, options);
    return RunDemo(host, options, demo->card().string());
}

}  // namespace

int main(int argc, char** argv) {
    const ParseOutcome parsed = ParseCommandLine(argc, argv);
    if (!parsed.options)
        return parsed.exitCode;
    HostOptions options = *parsed.options;
    Output out(options.json);

    // Usage errors come before the library is even loaded.
    const auto formats = ChooseFormats(out, options);
    if (!formats || (Imports(options) && !GoodLayout(out, options)))
        return kExitUsage;
    if (options.command == "demo" && !CreateDemoDestination(out, options.destination))
        return kExitUsage;
    if (options.command == "demo") {
        const auto destination = PrepareDestination(out, options.destination, options.dryRun);
        if (!destination)
            return kExitUsage;
        options.destination = *destination;
    }
    if (Imports(options) && !PrepareImportFolders(out, options))
        return kExitUsage;
    std::unique_ptr<DemoCard> demo;
    if (options.command == "demo" && !(demo = PrepareDemo(out)))
        return kExitFailed;

    std::string pluginPath = options.pluginPath.empty() ? DefaultPluginPath() : options.pluginPath;
    // A bare name would send dlopen searching the system's library folders.
    if (pluginPath.find('/') == std::string::npos)
        pluginPath = "./" + pluginPath;
    std::string error;
    auto library = PluginLibrary::Load(pluginPath, error);
    if (!library) {
        out.Error(error,
                  "Build it with scripts/demo or cmake --build build, or name it with "
                  "--plugin PATH.");
        return kExitFailed;
    }
    // Listing volumes needs no formats; everything that lists media does.
    // Companions are listed whatever the formats; the import keeps only those it brings along.
    const bool companions = Imports(options) && !options.noCompanions;
    const FxResult introduced =
        library->Introduce("fxhost", companions ? WithCompanionFormats(*formats) : *formats);
    if (introduced != FX_OK && options.command != "sources") {
        out.Error("the library refused the application name or the formats", introduced);
        return kExitFailed;
    }
    HostContext host{out, library->manager(), *formats};
    return RunCommand(host, options, demo.get());
}
