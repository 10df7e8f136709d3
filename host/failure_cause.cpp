/*
 * Explains a failed copy in two steps: ExamineFailure gathers facts from the system after the
 * event, and ClassifyFailure turns them into one cause without looking at the files again. Several
 * facts can hold at once, so the order of the tests decides which is reported.
 */
#include "host/failure_cause.h"

#include <fmt/format.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "host/destination_space.h"
#include "host/progress_line.h"
#include "host/result_names.h"

namespace fs = std::filesystem;

namespace {

// A copy that failed with less than this free beyond its size most likely met a full disk.
constexpr uint64_t kSpaceMargin = uint64_t{1} << 20;

bool NameTooLong(const fs::path& target, uint64_t nameMax) {
    // PATH_MAX counts the terminating null, so a path of exactly that many bytes is already too
    // long; a component may reach nameMax.
    if (target.native().size() >= PATH_MAX)
        return true;
    for (const auto& component : target) {
        if (component.native().size() > nameMax)
            return true;
    }
    return false;
}

}  // namespace

FailureCause ClassifyFailure(const FailureFacts& facts) {
    if (!facts.cardPresent)
        return {CauseKind::CardRemoved, "the card was removed", true};
    // Must precede the permission test: access() for writing also fails on a read-only file
    // system.
    if (facts.destinationReadOnly)
        return {CauseKind::DestinationReadOnly, "the destination is a read-only file system", true};
    if (facts.result == FX_E_EXISTS)
        return {CauseKind::NameTaken, "another file took the name meanwhile", false};
    if (facts.nameTooLong)
        return {CauseKind::NameTooLong, "file name too long for the destination", false};
    if (!facts.destinationWritable)
        return {CauseKind::PermissionDenied, "permission denied in the destination folder", false};
    if (!facts.sourcePresent)
        return {CauseKind::SourceGone, "the file is no longer on the card", false};
    if (facts.destinationOutOfFiles)
        return {CauseKind::NoSpace, "no room for more files on the destination", true};
    // With 5 MiB to copy, 5.5 MiB free is reported as no space (5.5 < 6), while 6 MiB free falls
    // through to Unknown.
    if (facts.destinationFree < facts.fileSize + kSpaceMargin) {
        return {CauseKind::NoSpace,
                fmt::format("no space left on the destination ({} free, the file needs {})",
                            FormatBytes(facts.destinationFree), FormatBytes(facts.fileSize)),
                true};
    }
    return {CauseKind::Unknown, fmt::format("the copy failed ({})", ResultName(facts.result)),
            false};
}

FailureFacts ExamineFailure(FxResult result, uint64_t fileSize, const FailureContext& context) {
    FailureFacts facts;
    facts.result = result;
    facts.fileSize = fileSize;
    facts.cardPresent = context.cardPresent;
    struct stat status {};
    facts.sourcePresent = lstat(context.source.c_str(), &status) == 0;
    const fs::path target(context.target);
    // The target's own folder may not exist, so space and permissions are examined on the folder
    // ExistingAncestor gives.
    const fs::path folder = ExistingAncestor(target.parent_path());
    if (const auto space = MeasureSpace(folder)) {
        facts.destinationReadOnly = space->readOnly;
        facts.destinationFree = space->freeBytes;
        facts.destinationOutOfFiles = space->outOfFiles;
        facts.nameTooLong = NameTooLong(target, space->nameMax);
    }
    // Making a new name in a folder takes both write and search permission.
    facts.destinationWritable = access(folder.c_str(), W_OK | X_OK) == 0;
    return facts;
}
