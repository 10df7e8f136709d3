/*
 * Turns a folder name into an absolute path, creates the folder when missing, and can undo what it
 * created. PrepareDestination runs the two halves in order: ResolveDestination only looks and
 * reports, then CreateDestination makes the folder unless it is a dry run. CreateFolders lists
 * what it made, and RemoveEmptyFolders consumes that list.
 */
#include "host/import/destination_folder.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

namespace fs = std::filesystem;

namespace {

// The first component of `path` that exists and is not a folder: what blocks its creation.
std::optional<fs::path> FileInTheWay(const fs::path& path) {
    fs::path prefix;
    for (const auto& component : path) {
        prefix /= component;
        struct stat status {};
        // Nothing below a missing component can exist, so the walk ends here. For /mnt/a.txt/x
        // with a.txt a file, /mnt passes and /mnt/a.txt is returned.
        if (stat(prefix.c_str(), &status) != 0)
            return std::nullopt;
        if (!S_ISDIR(status.st_mode))
            return prefix;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> ResolveDestination(Output& out, std::string_view folder) {
    std::error_code error;
    // Normalizing works on the text alone: /media/../photos/ becomes /photos/, and the loop below
    // drops the last slash but keeps a bare "/".
    const fs::path path = fs::absolute(fs::path(folder), error).lexically_normal();
    std::string text = path.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    if (const auto blocker = FileInTheWay(text)) {
        out.Error(blocker->string() == text
                      ? fmt::format("destination {} is not a folder", folder)
                      : fmt::format("cannot create the destination {}: {} is a file", folder,
                                    blocker->string()),
                  "Name the folder the media should go into.");
        return std::nullopt;
    }
    return text;
}

bool CreateDestination(Output& out, const std::string& resolved, bool dryRun) {
    std::error_code error;
    if (fs::is_directory(resolved, error))
        return true;
    if (dryRun) {
        out.Event(
            fmt::format("would create the destination {}", resolved),
            {{"event", "note"}, {"message", "would create the destination"}, {"path", resolved}});
        return true;
    }
    std::vector<fs::path> created;
    if (const auto failed = CreateFolders(resolved, created)) {
        std::string cause = failed.message();
        if (!cause.empty())
            cause[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(cause[0])));
        out.Error(fmt::format("cannot create the destination {}: {}", resolved, cause));
        RemoveEmptyFolders(created);
        return false;
    }
    out.Event(fmt::format("created the destination {}", resolved),
              {{"event", "note"}, {"message", "created the destination"}, {"path", resolved}});
    return true;
}

std::optional<std::string> PrepareDestination(Output& out, std::string_view folder, bool dryRun) {
    auto resolved = ResolveDestination(out, folder);
    if (!resolved || !CreateDestination(out, *resolved, dryRun))
        return std::nullopt;
    return resolved;
}

fs::path HostFolder(const fs::path& root) {
    return root / ".usbsource";
}

std::error_code CreateFolders(const fs::path& folder, std::vector<fs::path>& created) {
    struct stat existing {};
    if (stat(folder.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode))
        return {};
    fs::path prefix;
    for (const auto& component : folder) {
        prefix /= component;
        // Creating first and checking afterwards tolerates another process making the same folder
        // meanwhile: that one is accepted but not appended, so RemoveEmptyFolders leaves it alone.
        if (mkdir(prefix.c_str(), 0777) == 0) {
            created.push_back(prefix);
            continue;
        }
        // Saved at once, because the stat below can overwrite errno.
        const int error = errno;
        struct stat status {};
        if (error == EEXIST && stat(prefix.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
            continue;
        // EEXIST left over here means something other than a folder holds the name, which ENOTDIR
        // describes better.
        return {error == EEXIST ? ENOTDIR : error, std::generic_category()};
    }
    return {};
}

void RemoveEmptyFolders(std::vector<fs::path>& created) {
    // A parent can go only after its child: for a, a/b the list is worked from a/b back to a, and
    // ends empty even when a folder is kept.
    while (!created.empty()) {
        rmdir(created.back().c_str());  // refused, and kept, when something is inside
        created.pop_back();
    }
}
