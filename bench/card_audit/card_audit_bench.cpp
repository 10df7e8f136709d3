// What fxhost's card walk adds to an import: the walk and the comparison with the listing,
// on a tree made by media_listing_bench generate.
//   card_audit_bench ROOT   prints "<nanoseconds of AuditCard> <entries compared> <unlisted>"
#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "host/card/card_audit.h"
#include "host/client/host_formats.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 2) {
        fmt::print(stderr, "usage: card_audit_bench ROOT\n");
        return 2;
    }
    const std::string root = argv[1];
    const std::vector<HostFormat> formats = DefaultFormats();
    // The library's listing, as the import holds it: every media file below the root.
    ListedNames listed;
    const CardAudit everything = AuditCard(root, formats, listed);
    for (const auto& file : everything.unlisted) listed[file].push_back({});

    const auto start = std::chrono::steady_clock::now();
    const CardAudit audit = AuditCard(root, formats, listed);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    fmt::print("{} {} {}\n", std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count(),
               listed.size(), audit.unlisted.size() + audit.unreadable.size());
    return audit.complete() ? 0 : 1;
}
