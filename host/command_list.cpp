#include <fmt/format.h>

#include "host/commands.h"
#include "host/host_formats.h"
#include "host/local_time.h"
#include "host/media_listing.h"
#include "host/source_opening.h"

namespace {

void PrintItem(Output& out, const MediaItem& item) {
    const std::string type = item.isFolder ? "folder" : TypeName(item.type);
    const std::string modified = LocalIsoTime(item.modified);
    out.Event(fmt::format("{:<6} {:>12} {} {}", type, item.size, modified, item.path),
              {{"event", "item"},
               {"type", type},
               {"size", item.size},
               {"modified", modified},
               {"mtime", item.modified},
               {"path", item.path}});
}

}  // namespace

int RunList(HostContext& host, const HostOptions& options) {
    int exitCode = kExitOk;
    auto open = OpenNamedSource(host.manager, host.out, options.source, exitCode);
    if (!open)
        return exitCode;
    const auto listing = ListOpenSource(host.out, *open, options.kinds);
    if (!listing)
        return kExitFailed;
    for (const auto& item : listing->items) PrintItem(host.out, item);
    return kExitOk;
}
