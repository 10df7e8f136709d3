// What happens when a destination name is taken: the same file is "already there"; a
// different one is a conflict, resolved by the chosen policy.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

enum class ConflictPolicy { Rename, Skip, Fail };

// "rename", "skip", "fail"; nullopt for anything else.
std::optional<ConflictPolicy> ParseConflictPolicy(std::string_view text);
const char* ConflictPolicyName(ConflictPolicy policy);

// Enough for any card folder: a camera numbers at most 9999 files in one.
inline constexpr unsigned kLastCounter = 99999;

// The name that the `counter`-th copy of `target` takes beside it: IMG_0001.JPG with 2 gives
// IMG_0001_2.JPG; a name without an extension, or a hidden one, gets the counter at its end.
std::filesystem::path NumberedName(const std::filesystem::path& target, unsigned counter);

// Whether anything stands at `path`, even a dangling link (or what cannot be looked at).
bool Occupied(const std::filesystem::path& path);

// The first numbered name beside `target` (from 2 on) that nothing occupies, not even a
// dangling link, and that is not among `claimed` (what a dry run would have copied so far);
// nullopt when all are taken.
std::optional<std::filesystem::path> FreeNameBeside(
    const std::filesystem::path& target, const std::set<std::filesystem::path>& claimed = {});

enum class ExistingName { Free, SameFile, Different, Unreadable };

// The file a name is compared with: its size and time, and its content through `fd` (-1: not
// open, so its content cannot be compared).
struct ComparedFile {
    uint64_t size = 0;
    int64_t modified = 0;  // seconds since 1970
    int fd = -1;
};

// Compares what stands at `target` with `source`: the same file only when both are regular
// files of one size (so never an empty file for a photo), with one modification second, and,
// when `compareContent`, equal content. Unreadable: the content could not be read.
ExistingName CompareExisting(const std::filesystem::path& target, const ComparedFile& source,
                             bool compareContent);
// The same with a file off the card, opened by its path.
ExistingName CompareExisting(const std::filesystem::path& target,
                             const std::filesystem::path& source, bool compareContent);

// The numbered name beside `target` that already holds `source` (as CompareExisting judges
// it), looking from 2 on up to the first free name: where an earlier import resolved the same
// conflict. nullopt when none does.
std::optional<std::filesystem::path> SameFileBeside(const std::filesystem::path& target,
                                                    const ComparedFile& source,
                                                    bool compareContent);
std::optional<std::filesystem::path> SameFileBeside(const std::filesystem::path& target,
                                                    const std::filesystem::path& source,
                                                    bool compareContent);
