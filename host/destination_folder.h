// The destination folder and the folders made in it for each file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "host/output.h"

// The folder as an absolute path without a trailing "/", creating nothing; nullopt after
// reporting a file in its way.
std::optional<std::string> CheckDestination(Output& out, std::string_view folder);

// The folder as an absolute path without a trailing "/". A missing folder is created with its
// parents (and said so), unless `dryRun`; a file in its way is an error naming that file.
// nullopt after reporting why it cannot be used.
std::optional<std::string> PrepareDestination(Output& out, std::string_view folder, bool dryRun);

// PrepareDestination for each folder in turn; false after the first that cannot be used.
bool PrepareFolders(Output& out, const std::vector<std::string>& folders, bool dryRun);

// Creates the missing folders of `folder`, appending each one made to `created` (outermost
// first). On failure the error names the cause and `created` holds what was made before it.
std::error_code CreateFolders(const std::filesystem::path& folder,
                              std::vector<std::filesystem::path>& created);

// Removes the folders of `created` that are still empty, innermost first: a file that was
// not copied leaves no empty folder behind.
void RemoveEmptyFolders(std::vector<std::filesystem::path>& created);
