// platform/linux/: the only place that calls the operating system.
#pragma once

#include <string>

// Reads into `value` a superblock tag ("TYPE", "LABEL") that libblkid finds on the block
// device or image file at `path`. False when it cannot be opened, is neither a block device
// nor a regular file, holds no recognisable file system or lacks the tag or its value is empty.
bool ProbeSuperblockTag(const std::string& path, const char* tag, std::string& value);
