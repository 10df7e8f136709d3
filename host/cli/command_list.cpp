/*
 * Prints the items of one source, one line each, as aligned text or as one JSON object per line.
 * RunList opens the source, has ListItemTable read and sort the whole listing, and only then
 * measures the size column and writes, so a failed listing prints no items. FormatItem builds each
 * line in a buffer and a path string that RunList owns and passes in again for the next item.
 */
#include <fmt/format.h>

#include <algorithm>

#include "host/cli/commands.h"
#include "host/cli/item_table.h"
#include "host/client/host_formats.h"
#include "host/client/source_opening.h"
#include "host/metadata/local_time.h"

namespace {

constexpr std::size_t kNarrowestSize = 12;

// Wide enough for the largest size, so that the paths stay in one column.
std::size_t SizeWidth(const ItemTable& table) {
    uint64_t largest = 0;
    for (std::size_t index = 0; index < table.size(); ++index)
        largest = std::max(largest, table[index].size);
    // Sizes up to 12 digits leave the column at 12; a largest size of 13 digits widens it to 13
    // for the whole listing.
    return std::max(kNarrowestSize, fmt::formatted_size("{}", largest));
}

void Append(fmt::memory_buffer& line, std::string_view text) {
    line.append(text.data(), text.data() + text.size());
}

// A JSON string as the JSON library writes it. Paths come through ToUtf8, so they are valid
// UTF-8; only those that need escapes go through the library.
void AppendJsonString(fmt::memory_buffer& line, const std::string& text) {
    // The cast matters where char is signed: the bytes of a non-ASCII UTF-8 character would be
    // negative there, count as below 0x20 and send the path through the library for nothing.
    const bool plain = std::none_of(text.begin(), text.end(), [](char c) {
        return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
    });
    if (!plain) {
        // dump() writes the surrounding quotes itself, hence the early return. With the replace
        // handler, invalid UTF-8 becomes U+FFFD instead of throwing.
        Append(line,
               nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        return;
    }
    line.push_back('"');
    Append(line, text);
    line.push_back('"');
}

// The line of one item, appended piece by piece: a card may hold 100,000 of them.
void FormatItem(const ItemTable& table, const TableItem& item, bool json, std::size_t sizeWidth,
                std::string& path, fmt::memory_buffer& line) {
    const std::string type = item.isFolder ? "folder" : TypeName(item.type);
    const std::string modified = LocalIsoTime(item.modified);
    const fmt::format_int size(item.size);
    path.assign(table.Folder(item));
    path.append(ItemTable::Name(item));
    if (!json) {  // "{:<6} {:>width} {} {}"
        Append(line, type);
        // A type of three letters gets three spaces; one longer than six is not cut and shifts the
        // rest of its line.
        for (std::size_t pad = type.size(); pad < 6; ++pad) line.push_back(' ');
        line.push_back(' ');
        for (std::size_t pad = size.size(); pad < sizeWidth; ++pad) line.push_back(' ');
        Append(line, {size.data(), size.size()});
        line.push_back(' ');
        Append(line, modified);
        line.push_back(' ');
        Append(line, path);
        line.push_back('\n');
        return;
    }
    // The keys in the JSON library's order, as every other event prints them.
    Append(line, R"({"event":"item","modified":")");
    Append(line, modified);
    Append(line, R"(","mtime":)");
    const fmt::format_int mtime(item.modified);
    Append(line, {mtime.data(), mtime.size()});
    Append(line, R"(,"path":)");
    AppendJsonString(line, path);
    Append(line, R"(,"size":)");
    Append(line, {size.data(), size.size()});
    Append(line, R"(,"type":")");
    Append(line, type);
    Append(line, "\"}\n");
}

std::string_view EmptyMessage(ItemKinds kinds) {
    switch (kinds) {
        case ItemKinds::Files:
            return "no media files";
        case ItemKinds::Folders:
            return "no folders matching the formats";
        case ItemKinds::All:
            break;
    }
    // Reached through the break for All; with no default label, a compiler can warn when a new
    // kind is left out of the switch.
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
    if (table.empty()) {
        const std::string& where = open->volume.mountPath;
        host.out.Event(fmt::format("{} on {}", EmptyMessage(options.kinds), where),
                       {{"event", "empty"}, {"path", where}});
        return kExitOk;
    }
    // The width depends on the largest size of all, so it can be known only once the table is
    // complete.
    const std::size_t sizeWidth = SizeWidth(table);
    std::string path;
    fmt::memory_buffer line;
    for (std::size_t index = 0; index < table.size(); ++index) {
        // clear() keeps the buffer's memory, so later lines allocate only when one outgrows those
        // before it.
        line.clear();
        FormatItem(table, table[index], host.out.json(), sizeWidth, path, line);
        host.out.Write({line.data(), line.size()});
    }
    return kExitOk;
}
