// platform/linux/: the only place that calls the operating system.
#include "platform/linux/rename_no_replace.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/test_seams.h"
#include "platform/linux/unique_fd.h"

namespace {

// Errors that mean the no-replace flag is not supported. EEXIST is not among them, so a taken name
// ends the rename without the fallback.
bool RefusesNoReplace(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// Both ways of creating fail if the name exists, even as a dangling link. Closing the descriptor
// leaves the empty file in place.
bool ClaimName(int folder, const char* name, bool isFolder) {
    if (isFolder)
        return mkdirat(folder, name, S_IRWXU) == 0;
    const UniqueFd placeholder(
        openat(folder, name, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, S_IRUSR | S_IWUSR));
    return placeholder.valid();
}

}  // namespace

bool RenameWithoutReplacing(int folder, const char* from, const char* to, bool isFolder) {
    if (!CopySeam().refuseNoReplaceRename) {
        if (renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0)
            return true;
        if (!RefusesNoReplace(errno))
            return false;
    }
    if (!ClaimName(folder, to, isFolder))
        return false;
    if (renameat(folder, from, folder, to) == 0)
        return true;
    // Takes the placeholder back; unlinkat removes a folder only with AT_REMOVEDIR.
    unlinkat(folder, to, isFolder ? AT_REMOVEDIR : 0);
    return false;
}
