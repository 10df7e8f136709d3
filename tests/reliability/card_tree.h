// The files of a test card and how to check them: contents are derived from the path, so a
// copy can be compared with what the card should hold without keeping the data around.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct CardFile {
    std::string path;  // relative to the card's root, UTF-8
    uint64_t size;
};

// Nested folders, long and non-ASCII names, a dot folder and a dot file, files that match no
// format, zero-length and multi-MiB files.
std::vector<CardFile> CameraCardTree();

// Names only exFAT and its tools can hold: a character outside the basic plane (a surrogate
// pair on the medium) and a name of 254 units, 766 bytes of UTF-8, longer than most Linux file
// systems allow, so the card is filled through its own mount.
std::vector<CardFile> ExfatOnlyFiles();

// `count` small photos spread over 100 folders.
std::vector<CardFile> ManyFilesTree(int count);

std::string ContentsOf(const CardFile& file);
void WriteTree(const std::filesystem::path& root, const std::vector<CardFile>& tree);

// True when the file at `path` holds exactly the contents `file` should have.
bool HoldsContentsOf(const std::filesystem::path& path, const CardFile& file);

// The extensions the tests declare to the plug-in, matched in any ASCII case.
bool IsMediaName(const std::string& name);

// The media files below `root` as find(1) lists them (paths relative to `root`, in find's
// order, dot names and everything below them left out): an account independent of the
// plug-in's own walk.
std::vector<std::string> FindMediaFiles(const std::string& root);
