/*
 * Turns argv into HostOptions with CLI11. ParseCommandLine registers every subcommand against one
 * shared HostOptions, looks for an unknown command word, and then lets the parser fill the fields.
 * Since exactly one subcommand is required, only its options and those of the top level are
 * written, but a default set during registration is seen by every command. Help and usage errors
 * are printed here and come back as an exit code without options.
 */
#include "host/cli/command_line.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <CLI/CLI.hpp>
#include <string_view>

#include "host/client/source_opening.h"
#include "host/metadata/layout_template.h"

namespace {

constexpr const char* kFormatsHelp =
    "Extensions to treat as media, e.g. jpg,cr3,mp4, or '*' for every file "
    "(default: the common camera image, raw and video formats)";

// Added to the program and to each subcommand, all bound to the same fields, so "fxhost --json
// list" and "fxhost list --json" set the same thing. A new top-level option that takes a value
// must also be skipped in UnknownCommand.
void AddCommonOptions(CLI::App& command, HostOptions& options) {
    command.add_option("--plugin", options.pluginPath,
                       "The library to load (default: libusbsource.so beside fxhost)");
    command.add_flag("--json", options.json, "One JSON object per line, for scripts");
}

// The field is an optional, so it stays empty when the option is absent and the reader can tell
// that from a given value.
void AddFormats(CLI::App& command, HostOptions& options) {
    command.add_option("--formats", options.formats, kFormatsHelp);
}

// Positional arguments are filled in the order of registration, so this has to be called before
// the ones that follow SOURCE on the command line.
void AddSource(CLI::App& command, HostOptions& options) {
    command.add_option("SOURCE", options.source, "Mount path of the volume, or its name")
        ->required();
}

void AddList(CLI::App& app, HostOptions& options) {
    auto* list = app.add_subcommand(
        "list",
        "List the media items of a source. Exit status: 0 when listed, 1 when the library could "
        "not be loaded or could not list them, 2 for bad usage (also a SOURCE that names no "
        "removable volume)");
    AddSource(*list, options);
    // Three flags set one field, hence callbacks and not three booleans. Without any of them the
    // field keeps its initial value, Files.
    auto* files = list->add_flag_callback(
        "--files", [&options] { options.kinds = ItemKinds::Files; }, "Files only (default)");
    auto* folders = list->add_flag_callback(
        "--folders", [&options] { options.kinds = ItemKinds::Folders; },
        "Folders whose names match the formats");
    auto* all = list->add_flag_callback(
        "--all", [&options] { options.kinds = ItemKinds::All; }, "Files and folders");
    // CLI11 applies an exclusion in both directions, so these two calls cover all three pairs.
    files->excludes(folders, all);
    folders->excludes(all);
    AddFormats(*list, options);
    AddCommonOptions(*list, options);
}

void AddDestination(CLI::App& command, HostOptions& options) {
    // required() is met by an explicit empty argument, as from an unset shell variable in quotes,
    // so the check rejects that separately. A validator reports success with an empty string and
    // failure with its message.
    command.add_option("DEST_DIR", options.destination, "The folder to import into (created)")
        ->required()
        ->check([](const std::string& value) {
            return value.empty() ? std::string("DEST_DIR is empty") : std::string();
        });
}

// What import, watch and serve share: how each card is imported.
void AddImportOptions(CLI::App& command, HostOptions& options) {
    AddFormats(command, options);
    command.add_flag("--delete-after", options.deleteAfter,
                     "Remove each original once its copy is complete, and only when the whole "
                     "card was read");
    command.add_flag("--dry-run", options.dryRun, "Show what would be copied; copy nothing");
    command.add_flag("--verify", options.verify,
                     "Count a file as already there only when its content is equal too");
    command
        .add_option_function<std::string>(
            "--on-conflict",
            [&options](const std::string& value) {
                // The dereference relies on the IsMember check below, which CLI11 runs before this
                // function: a word such as "ask" is refused and never gets here. A word added to
                // that list must also be known to ParseConflictPolicy.
                options.onConflict = *ParseConflictPolicy(value);
            },
            "When a different file has the name: rename (import beside it, the default), "
            "skip, or fail")
        ->check(CLI::IsMember({"rename", "skip", "fail"}));
    command.add_option("--history", options.historyPath,
                       "The import history database (default: "
                       "$XDG_DATA_HOME/usbsource/imports.sqlite)");
    command.add_flag("--no-history", options.noHistory, "Neither consult nor record the history");
    command.add_flag("--again", options.again,
                     "Import files that the history says were imported before");
    command.add_flag("--no-space-check", options.noSpaceCheck,
                     "Copy what fits instead of refusing when the destination is too small");
    // The text is only stored here, not parsed. The help takes its field names from
    // LayoutTemplate, so it follows when fields are added there.
    command.add_option("--layout", options.layout,
                       std::string("Folders and names below DEST_DIR from each file's capture "
                                   "time and names, e.g. '{year}/{year}-{month}-{day}/{name}'. "
                                   "Fields: ") +
                           LayoutTemplate::FieldList() + " (default: the card's own folders)");
    command.add_option("--job", options.job, "The text of {job} in --layout");
    command.add_flag("--no-companions", options.noCompanions,
                     "Do not bring sidecars (.XMP .THM .WAV .LRV .CRM) and the JPEG of a "
                     "raw+JPEG pair along with their main file");
    command
        .add_option("--backup", options.backups,
                    "A further folder that gets a copy of every file, made from the first "
                    "copy (repeatable); a file counts as imported only when all copies are")
        // One folder per --backup: more words would take SOURCE and DEST_DIR.
        ->allow_extra_args(false);
    AddCommonOptions(command, options);
}

void AddImport(CLI::App& app, HostOptions& options) {
    auto* import = app.add_subcommand(
        "import",
        "Copy every media file of a source into DEST_DIR, keeping its folders, and check that "
        "the card was read completely. A file already there (same size and time) is not copied "
        "again; a different file under the name is a conflict. Exit status: 0 when everything "
        "was done, 1 when something failed, the card was not completely read or --delete-after "
        "kept an original, 2 for bad usage (also a SOURCE that names no removable volume), 130 "
        "when interrupted (Ctrl-C, SIGTERM or SIGHUP: after the current file; a second, now)");
    // SOURCE before DEST_DIR: swapping the two calls would swap the meaning of the words in
    // "fxhost import CARD DIR".
    AddSource(*import, options);
    AddDestination(*import, options);
    AddImportOptions(*import, options);
}

void AddWatch(CLI::App& app, HostOptions& options) {
    auto* watch = app.add_subcommand(
        "watch",
        "Wait for removable volumes to appear and import each new card into DEST_DIR with the "
        "import options, until Ctrl-C or SIGTERM (SIGHUP stops nothing: there is nothing to "
        "reload yet). Exit status: 0 when every import was done, 1 when one was not, 2 for bad "
        "usage, 130 when Ctrl-C interrupted an import; SIGTERM during an import ends it after "
        "the current file with 0, unless an import before was not done");
    // There is no SOURCE here, so the first plain word is DEST_DIR.
    AddDestination(*watch, options);
    watch->add_flag("--now", options.now, "Import the cards already present too");
    AddImportOptions(*watch, options);
}

void AddDelete(CLI::App& app, HostOptions& options) {
    auto* remove = app.add_subcommand(
        "delete",
        "Delete media items from a source; nothing is deleted unless every PATH is a listed "
        "item. Exit status: 0 when every item was deleted, 1 when one could not be or the items "
        "could not be listed, 2 for bad usage (also a SOURCE or PATH that names no volume or "
        "item)");
    // SOURCE takes the first word and PATH all the others: "delete CARD A.JPG B.JPG" gives source
    // CARD and two paths.
    AddSource(*remove, options);
    remove
        ->add_option("PATH", options.paths,
                     "Items as fxhost list shows them (absolute, or below the volume root)")
        ->required();
    AddFormats(*remove, options);
    AddCommonOptions(*remove, options);
}

void AddDemo(CLI::App& app, HostOptions& options) {
    auto* demo = app.add_subcommand(
        "demo",
        "Build a sample camera card in a temporary folder, present it as a removable FAT "
        "volume and import it. Needs no hardware, root or network");
    // Set before capture_default_str, which copies the field's current value into the help. The
    // assignment happens whenever the command line is built, not just for the demo, so the field
    // is already filled when another command is parsed.
    options.destination = "demo-import";
    demo->add_option("DEST_DIR", options.destination, "Where the media land (created)")
        ->capture_default_str();
    AddCommonOptions(*demo, options);
}

// Returns DEST_DIR's option, to tell whether it was given (the demo sets a default).
CLI::Option* AddServe(CLI::App& app, HostOptions& options) {
    auto* serve = app.add_subcommand(
        "serve",
        "Serve a page on this computer (127.0.0.1 and [::1] only) that shows the cards' photos "
        "and imports the chosen ones. Prints the page's address with its secret token; Ctrl-C, "
        "SIGTERM or SIGHUP stops (after the file being copied, when an import runs)");
    // Neither required nor checked for emptiness, unlike in import and watch: the server can start
    // without a proposed destination.
    auto* destination =
        serve->add_option("DEST_DIR", options.destination, "The destination the page proposes");
    // 0 is allowed and means any free port, the same as leaving the option out.
    serve->add_option("--port", options.port, "The port to listen on (default: any free one)")
        ->check(CLI::Range(0, 65535));
    serve->add_flag("--open", options.openBrowser, "Open the page with xdg-open");
    // The import options: what the page proposes, and how its imports run.
    AddImportOptions(*serve, options);
    // The app owns the option, so the pointer is good as long as the app lives, and its count
    // means something only after parsing.
    return destination;
}

// The first word that is neither an option nor its value: what names the command.
std::optional<std::string> UnknownCommand(int argc, char** argv, const CLI::App& app) {
    // Runs on the raw words before the parser does, so that a mistyped command gets its own
    // message. Only the first plain word decides: "fxhost lisst CARD" returns "lisst", while
    // "fxhost list CARD" returns nothing and CARD is not looked at.
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        // The value is a word of its own and would otherwise be taken for the command. In the form
        // --plugin=PATH it is part of the option and falls under the next test.
        if (word == "--plugin") {
            ++i;
            continue;
        }
        if (word.starts_with('-'))
            continue;
        // An empty filter yields all registered subcommands; the call without an argument would
        // give only the parsed ones, and nothing is parsed yet.
        for (const auto* command : app.get_subcommands({})) {
            if (command->get_name() == word)
                return std::nullopt;
        }
        return std::string(word);
    }
    // No plain word at all, as in "fxhost --help" or a bare "fxhost"; the parser deals with these.
    return std::nullopt;
}

}  // namespace

ParseOutcome ParseCommandLine(int argc, char** argv) {
    HostOptions options;
    CLI::App app{
        "fxhost: the reference host of the usbsource library. Lists and imports "
        "the media on mounted removable FAT and exFAT volumes.",
        "fxhost"};
    // Exactly one subcommand: without one, parsing fails, which is what makes front() valid
    // further down.
    app.require_subcommand(1);
    AddCommonOptions(app, options);
    auto* sources =
        app.add_subcommand("sources", "List the removable volumes: name and mount path");
    AddCommonOptions(*sources, options);
    AddList(app, options);
    AddImport(app, options);
    AddWatch(app, options);
    AddDelete(app, options);
    AddDemo(app, options);
    const CLI::Option* serveDestination = AddServe(app, options);
    if (const auto unknown = UnknownCommand(argc, argv, app)) {
        // From the parser's own list, so that no command is ever left out.
        std::vector<std::string> names;
        for (const CLI::App* command : app.get_subcommands([](CLI::App*) { return true; }))
            names.push_back(command->get_name());
        fmt::print(stderr, "fxhost: unknown command \"{}\"\n  Commands: {}. Run fxhost --help.\n",
                   *unknown, fmt::join(names, ", "));
        return {std::nullopt, kExitUsage};
    }
    try {
        // CallForHelp is itself a ParseError, so its handler has to come first, or asking for help
        // would end as a usage error.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return {std::nullopt, app.exit(help)};
    } catch (const CLI::ParseError& error) {
        // Called for the message it prints. CLI11's own codes differ by kind of error, so its
        // return value is dropped and every usage error gives kExitUsage.
        app.exit(error);
        return {std::nullopt, kExitUsage};
    }
    options.command = app.get_subcommands().front()->get_name();
    // Without this, serve would propose the demo's default folder as if the user had named it.
    // Comparing the text would not do, since "demo-import" may also be typed; the option's count
    // tells the two apart.
    if (options.command == "serve" && serveDestination->count() == 0)
        options.destination.clear();
    return {options, kExitOk};
}
