/*
 * Judges what a taken destination name means and finds numbered names beside it. Comparisons go
 * from cheap to costly: type, size and time from lstat first, hashes only when asked for.
 * FreeNameBeside and SameFileBeside walk the same sequence from 2 upwards, and the second relies
 * on that order to stop at the first gap. The overloads taking a source path open it once and hand
 * the descriptor to the others.
 */
#include "host/import/name_conflict.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "host/import/content_hash.h"
#include "platform/linux/unique_fd.h"

namespace fs = std::filesystem;

// Matches against ConflictPolicyName, so the spellings live in one place; a new policy must also
// join this list or it cannot be parsed. The match is exact, case included.
std::optional<ConflictPolicy> ParseConflictPolicy(std::string_view text) {
    for (auto policy : {ConflictPolicy::Rename, ConflictPolicy::Skip, ConflictPolicy::Fail}) {
        if (text == ConflictPolicyName(policy))
            return policy;
    }
    return std::nullopt;
}

const char* ConflictPolicyName(ConflictPolicy policy) {
    switch (policy) {
        case ConflictPolicy::Rename:
            return "rename";
        case ConflictPolicy::Skip:
            return "skip";
        case ConflictPolicy::Fail:
            return "fail";
    }
    return "";
}

// Only ENOENT proves a name free; a failure such as EACCES counts as occupied.
bool Occupied(const fs::path& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 || errno != ENOENT;
}

fs::path NumberedName(const fs::path& target, unsigned counter) {
    const std::string name = target.filename().string();
    const std::size_t dot = name.rfind('.');
    // Only the last dot splits, and a leading one does not: "a.tar.gz" with 2 gives "a.tar_2.gz",
    // ".hidden" gives ".hidden_2".
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : "";
    return target.parent_path() / (stem + "_" + std::to_string(counter) + extension);
}

// A dry run leaves its planned names off the disk, hence `claimed`: with _2 on disk and _3
// claimed, the answer is _4.
std::optional<fs::path> FreeNameBeside(const fs::path& target, const std::set<fs::path>& claimed) {
    for (unsigned counter = 2; counter <= kLastCounter; ++counter) {
        fs::path candidate = NumberedName(target, counter);
        if (!Occupied(candidate) && !claimed.contains(candidate))
            return candidate;
    }
    return std::nullopt;
}

ExistingName CompareExisting(const fs::path& target, const ComparedFile& source,
                             bool compareContent) {
    struct stat there {};
    if (lstat(target.c_str(), &there) != 0)
        return errno == ENOENT ? ExistingName::Free : ExistingName::Different;
    // An empty or cut-short file under the name is the trace of a failed copy, never the file;
    // only an empty card file is whole when empty.
    if (!S_ISREG(there.st_mode) || static_cast<uint64_t>(there.st_size) != source.size ||
        there.st_mtim.tv_sec != source.modified) {
        return ExistingName::Different;
    }
    if (!compareContent)
        return ExistingName::SameFile;
    // A source without a descriptor ends as Unreadable here, but only after size and time have
    // matched.
    const auto a = HashFile(target);
    const auto b = source.fd >= 0 ? HashOpenFile(source.fd) : std::nullopt;
    if (!a || !b)
        return ExistingName::Unreadable;
    return *a == *b ? ExistingName::SameFile : ExistingName::Different;
}

namespace {

// Answers through `compare` with the file at `source` opened, or Unreadable.
template <class Compare>
auto WithOpenFile(const fs::path& source, Compare compare) -> decltype(compare(ComparedFile{})) {
    // O_NOFOLLOW refuses a link as the last component, and O_NONBLOCK keeps the open from waiting
    // on a pipe.
    const UniqueFd fd(open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!fd.valid() || fstat(fd.get(), &status) != 0)
        return {};
    return compare(
        ComparedFile{static_cast<uint64_t>(status.st_size), status.st_mtim.tv_sec, fd.get()});
}

}  // namespace

ExistingName CompareExisting(const fs::path& target, const fs::path& source, bool compareContent) {
    struct stat there {};
    // A free name is answered before the source is opened, so it is Free even when the source
    // cannot be read.
    if (lstat(target.c_str(), &there) != 0 && errno == ENOENT)
        return ExistingName::Free;
    const auto compared = WithOpenFile(source, [&](const ComparedFile& file) {
        // Wrapped in an optional because WithOpenFile answers a failed open with an empty value:
        // for a bare ExistingName that would be Free, its first enumerator.
        return std::optional(CompareExisting(target, file, compareContent));
    });
    return compared.value_or(ExistingName::Unreadable);
}

std::optional<fs::path> SameFileBeside(const fs::path& target, const ComparedFile& source,
                                       bool compareContent) {
    for (unsigned counter = 2; counter <= kLastCounter; ++counter) {
        fs::path candidate = NumberedName(target, counter);
        if (!Occupied(candidate))
            return std::nullopt;  // names are taken in order: none further holds it
        if (CompareExisting(candidate, source, compareContent) == ExistingName::SameFile)
            return candidate;
    }
    return std::nullopt;
}

// A source that cannot be opened gives nullopt too, just like finding no match.
std::optional<fs::path> SameFileBeside(const fs::path& target, const fs::path& source,
                                       bool compareContent) {
    return WithOpenFile(source, [&](const ComparedFile& file) {
        return SameFileBeside(target, file, compareContent);
    });
}
