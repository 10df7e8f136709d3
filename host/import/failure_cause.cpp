/*
 * Turns a failed copy into a cause that can be shown to the user. ExamineFailure gathers facts
 * from the destination's file system, the target path and the card file, and ClassifyFailure picks
 * the first cause that fits them. The classifier touches no files, so ExamineFailure also calls it
 * midway, to learn whether the costly read of the card file is needed.
 */
#include "host/import/failure_cause.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "host/console/progress_line.h"
#include "host/console/result_names.h"
#include "host/import/destination_space.h"

namespace fs = std::filesystem;

namespace {

// A copy that failed with less than this free beyond its size most likely met a full disk.
constexpr uint64_t kSpaceMargin = uint64_t{1} << 20;

// The first letter is lowered because the text follows a colon in a longer message.
std::string PlainError(int error) {
    std::string text = std::strerror(error);
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// Reads the open card file to its end: empty, or what stopped it (a bad sector). Never waits on
// anything but a regular file.
std::string ReadThrough(int fd) {
    struct stat status {};
    std::string problem = fstat(fd, &status) != 0   ? PlainError(errno)
                          : S_ISREG(status.st_mode) ? ""
                                                    : "not a regular file";
    std::vector<char> buffer(1 << 20);
    while (problem.empty()) {
        const ssize_t got = read(fd, buffer.data(), buffer.size());
        if (got == 0)
            break;
        // An interrupted read leaves `problem` empty, so the loop simply tries again.
        if (got < 0 && errno != EINTR)
            problem = PlainError(errno);
    }
    return problem;
}

bool NameTooLong(const fs::path& target, uint64_t nameMax) {
    // PATH_MAX counts the terminating null, so a path of exactly that many bytes is already too
    // long.
    if (target.native().size() >= PATH_MAX)
        return true;
    for (const auto& component : target) {
        if (component.native().size() > nameMax)
            return true;
    }
    return false;
}

}  // namespace

// The order of the tests decides when several facts hold: a removed card wins over a full disk,
// and a taken name over a missing permission. Moving a test changes both the message and whether
// the run stops.
FailureCause ClassifyFailure(const FailureFacts& facts) {
    if (!facts.cardPresent)
        return {CauseKind::CardRemoved, "the card was removed", true};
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
    // A 30 MiB file with 30.5 MiB free counts as out of space, since 31 MiB are asked for. When
    // the space could not be measured, `destinationFree` keeps its maximum and this test does not
    // hold.
    if (facts.destinationFree < facts.fileSize + kSpaceMargin) {
        return {CauseKind::NoSpace,
                fmt::format("no space left on the destination ({} free, the file needs {})",
                            FormatBytes(facts.destinationFree), FormatBytes(facts.fileSize)),
                true};
    }
    if (!facts.sourceUnreadable.empty()) {
        return {CauseKind::SourceUnreadable,
                fmt::format("cannot read the file on the card: {}", facts.sourceUnreadable), false};
    }
    return {CauseKind::Unknown, fmt::format("the copy failed ({})", ResultName(facts.result)),
            false};
}

FailureFacts ExamineFailure(FxResult result, uint64_t fileSize, const FailureContext& context) {
    FailureFacts facts;
    facts.result = result;
    facts.fileSize = fileSize;
    facts.cardPresent = context.cardPresent;
    // Only ENOENT, ELOOP or no error code at all mean that the file is gone. Another error, such
    // as EACCES, leaves it present and is later given as the reason it cannot be read.
    facts.sourcePresent =
        context.source >= 0 ||
        (context.sourceError != ENOENT && context.sourceError != ELOOP && context.sourceError != 0);
    const fs::path target(context.target);
    // The target's folder may be missing after the failure, so its nearest existing parent is
    // examined instead.
    const fs::path folder = ExistingAncestor(target.parent_path());
    if (const auto space = MeasureSpace(folder)) {
        facts.destinationReadOnly = space->readOnly;
        facts.destinationFree = space->freeBytes;
        facts.destinationOutOfFiles = space->outOfFiles;
        facts.nameTooLong = NameTooLong(target, space->nameMax);
    }
    // Making a name in a folder takes both write and search permission on it.
    facts.destinationWritable = access(folder.c_str(), W_OK | X_OK) == 0;
    // Read again only when nothing above explains the failure.
    if (facts.sourcePresent && ClassifyFailure(facts).kind == CauseKind::Unknown)
        facts.sourceUnreadable =
            context.source >= 0 ? ReadThrough(context.source) : PlainError(context.sourceError);
    return facts;
}
