// The destination folder and the folders made in it for each file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "host/console/output.h"

// The folder as an absolute path without a trailing "/". A missing folder is created with its
// parents (and said so), unless `dryRun`; a file in its way is an error naming that file.
// nullopt after reporting why it cannot be used.
std::optional<std::string> PrepareDestination(Output& out, std::string_view folder, bool dryRun);

// PrepareDestination in two steps, so that nothing is created before the source is known: the
// absolute path, or nullopt after naming a file in its way ...
std::optional<std::string> ResolveDestination(Output& out, std::string_view folder);
// ... and the folder `resolved` created when missing (only said, with `dryRun`). False after
// naming the cause.
bool CreateDestination(Output& out, const std::string& resolved, bool dryRun);

// Where fxhost keeps its own files in a destination root (reports, the lock of its imports).
std::filesystem::path HostFolder(const std::filesystem::path& root);

// Creates the missing folders of `folder`, appending each one made to `created` (outermost
// first). On failure the error names the cause and `created` holds what was made before it.
std::error_code CreateFolders(const std::filesystem::path& folder,
                              std::vector<std::filesystem::path>& created);

// Removes the folders of `created` that are still empty, innermost first: a file that was
// not copied leaves no empty folder behind.
void RemoveEmptyFolders(std::vector<std::filesystem::path>& created);
