/*
 * Prints the media items of one volume, as aligned text or as one JSON object per line. The whole
 * table is read before anything is printed, since the size column needs the largest size and a
 * failed listing prints no items. Each line is then built by hand in a reused buffer and written
 * as it is, without a JSON object per item.
 */
#include <fmt/compile.h>
#include <fmt/format.h>

#include <algorithm>

#include "host/commands.h"
#include "host/host_formats.h"
#include "host/item_table.h"
#include "host/local_time.h"
#include "host/source_opening.h"

namespace {

constexpr std::size_t kNarrowestSize = 12;

// Wide enough for the largest size, so that the paths stay in one column.
std::size_t SizeWidth(const ItemTable& table) {
    // Twelve digits fit the minimum; a largest size of 1,234,567,890,123 widens the column to 13.
    uint64_t largest = 0;
    for (const TableItem& item : table.items) largest = std::max(largest, item.size);
    return std::max(kNarrowestSize, fmt::formatted_size("{}", largest));
}

// A JSON string as the JSON library writes it; only names that need escapes go through it.
void AppendJsonString(fmt::memory_buffer& line, const std::string& text) {
    // The cast matters where char is signed: a byte such as 0xC3 would otherwise be negative,
    // count as a control character and send every accented name the slow way.
    const bool plain = std::none_of(text.begin(), text.end(), [](char c) {
        return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
    });
    if (plain) {
        line.push_back('"');
        line.append(text.data(), text.data() + text.size());
        line.push_back('"');
        return;
    }
    const std::string escaped =
        nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    line.append(escaped.data(), escaped.data() + escaped.size());
}

// The line of one item, formatted straight into `line`: a card may hold 100,000 of them.
void FormatItem(const ItemTable& table, const TableItem& item, bool json, std::size_t sizeWidth,
                std::string& path, fmt::memory_buffer& line) {
    const std::string type = item.isFolder ? "folder" : TypeName(item.type);
    const std::string modified = LocalIsoTime(item.modified);
    // assign replaces the previous item's path but keeps the string's capacity, so a long listing
    // seldom allocates here. The two parts are joined with no separator added.
    path.assign(table.Folder(item));
    path.append(ItemTable::Name(item));
    auto out = std::back_inserter(line);
    if (!json) {
        // The inner braces take the width from the argument after the size, so sizeWidth must
        // directly follow item.size.
        fmt::format_to(out, FMT_COMPILE("{:<6} {:>{}} {} {}\n"), type, item.size, sizeWidth,
                       modified, path);
        return;
    }
    // The keys in the JSON library's order, as every other event prints them.
    fmt::format_to(out, FMT_COMPILE(R"({{"event":"item","modified":"{}","mtime":{},"path":)"),
                   modified, item.modified);
    AppendJsonString(line, path);
    fmt::format_to(out,
                   R"(,"size":{},"type":"{}"}})"
                   "\n",
                   item.size, type);
}

// The switch has no default, so a compiler can warn when a new kind lacks its message.
std::string_view EmptyMessage(ItemKinds kinds) {
    switch (kinds) {
        case ItemKinds::Files:
            return "no media files";
        case ItemKinds::Folders:
            return "no folders matching the formats";
        case ItemKinds::All:
            break;
    }
    return "no media files or folders";
}

}  // namespace

int RunList(HostContext& host, const HostOptions& options) {
    int exitCode = kExitOk;
    auto open = OpenNamedSource(host.manager, host.out, options.source, exitCode);
    if (!open)
        return exitCode;
    const ItemTable table = ListItemTable(*open->source.get(), options.kinds);
    if (table.result != FX_OK) {
        ReportListingFailure(host.out, *open, table.result);
        return kExitFailed;
    }
    // An empty volume is a successful listing: it gets a message or an "empty" event, and exit
    // status OK.
    if (table.items.empty()) {
        const std::string& where = open->volume.mountPath;
        host.out.Event(fmt::format("{} on {}", EmptyMessage(options.kinds), where),
                       {{"event", "empty"}, {"path", where}});
        return kExitOk;
    }
    const std::size_t sizeWidth = SizeWidth(table);
    std::string path;
    fmt::memory_buffer line;
    for (const TableItem& item : table.items) {
        line.clear();
        FormatItem(table, item, host.out.json(), sizeWidth, path, line);
        host.out.Write({line.data(), line.size()});
    }
    return kExitOk;
}
