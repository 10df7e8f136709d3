// fxhost: loads the usbsource library as a media-import host does and runs one command.
#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "host/command_line.h"
#include "host/commands.h"
#include "host/companions.h"
#include "host/demo_card.h"
#include "host/destination_folder.h"
#include "host/host_formats.h"
#include "host/interrupt.h"
#include "host/layout_template.h"
#include "host/plugin_library.h"
#include "host/source_opening.h"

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

// DEST_DIR as an absolute path. `import` creates it only once its source was found, so that a
// mistyped source leaves no new folder behind; the other commands create it now.
std::optional<std::string> DestinationFor(Output& out, const HostOptions& options,
                                          std::string_view folder) {
    if (options.command == "import")
        return ResolveDestination(out, folder);
    return PrepareDestination(out, folder, options.dryRun);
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

// The backup folders: resolved (and, but for import, created when missing), never the
// destination itself.
bool PrepareImportOptions(Output& out, HostOptions& options) {
    for (auto& backup : options.backups) {
        const auto folder = DestinationFor(out, options, backup);
        if (!folder)
            return false;
        if (*folder == options.destination) {
            out.Error(fmt::format("the backup folder {} is DEST_DIR itself", backup),
                      "Give a folder on another disk.");
            return false;
        }
        backup = *folder;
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
    // serve only proposes its destination: each import from the page prepares its own.
    if ((Imports(options) && options.command != "serve") || options.command == "demo") {
        const auto destination = DestinationFor(out, options, options.destination);
        if (!destination)
            return kExitUsage;
        options.destination = *destination;
    }
    if (Imports(options) && !PrepareImportOptions(out, options))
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
