/*
 * Runs a guided tour on a sample card: it describes the card, then lists sources, lists the card's
 * media and imports them, printing the matching fxhost command before each step. The steps call
 * the command functions in this process, not a shell. The first step that fails ends the demo with
 * its status. The card at cardPath must exist before RunDemo is called.
 */
#include <fmt/format.h>

#include <filesystem>

#include "host/card/demo_card.h"
#include "host/cli/commands.h"
#include "host/client/source_opening.h"
#include "host/report/import_media.h"

namespace {

void Step(Output& out, std::string_view command) {
    out.Text(fmt::format("\n$ {}", command));
}

}  // namespace

int RunDemo(HostContext& host, const HostOptions& options, const std::string& cardPath) {
    host.out.Text(fmt::format(
        "A sample camera card in {}:\n  DCIM/100DEMO and DCIM/101DEMO with JPG, CR3, MP4 and "
        "MOV files, a MISC folder, a text file, a hidden file and a dot folder.\nIt is "
        "presented to the library as the removable FAT volume {} (USBSOURCE_SYSROOT names a "
        "fixture mount table), so no hardware or root is needed.",
        cardPath, kDemoLabel));

    Step(host.out, "fxhost sources");
    if (const int status = RunSources(host); status != kExitOk)
        return status;

    Step(host.out, fmt::format("fxhost list {}", cardPath));
    // A copy, because the demo's own options are const and name no source; the remaining options,
    // such as JSON output, carry over.
    HostOptions list = options;
    list.source = cardPath;
    if (const int status = RunList(host, list); status != kExitOk)
        return status;

    Step(host.out, fmt::format("fxhost import {} {}", cardPath, options.destination));
    int exitCode = kExitOk;
    auto open = OpenNamedSource(host.manager, host.out, cardPath, exitCode);
    if (!open)
        return exitCode;
    // Only the destination and formats are set; every other setting keeps its default.
    ImportSettings settings;
    settings.destination = options.destination;
    settings.formats = host.formats;
    // The sample card is gone after the demo: it has no place in the import history.
    exitCode = ImportMedia(host.out, *open, settings, ImportServices{});
    host.out.Text(
        fmt::format("\nThe media are in {}, in the card's own folders.", options.destination));
    // The closing line is printed whatever the import returned, and the import's status becomes
    // the demo's.
    return exitCode;
}
