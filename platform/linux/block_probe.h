// platform/linux/: the only place that calls the operating system.
#pragma once

#include <optional>
#include <string>

// The value of a superblock tag ("TYPE", "LABEL") that libblkid finds on the block device or
// image file at `path`. Nothing when it cannot be opened, is neither a block device nor a
// regular file, holds no recognisable file system or lacks the tag.
std::optional<std::string> ProbeSuperblockTag(const std::string& path, const char* tag);
