// platform/linux/: the only place that calls the operating system.
#include "platform/linux/staged_file.h"

#include <errno.h>
#include <fcntl.h>

#include "platform/linux/leftover_temporaries.h"
#include "platform/linux/path_names.h"
#include "platform/linux/rename_no_replace.h"
#include "platform/linux/test_seams.h"

namespace {

// Errors by which a file system says it has no unnamed temporaries.
bool LacksUnnamedTemporary(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

}  // namespace

StagedFile::~StagedFile() {
    if (!committed_ && !hiddenName_.empty() && folder_.valid())
        unlinkat(folder_.get(), hiddenName_.c_str(), 0);
}

bool StagedFile::Open(const std::string& destination, mode_t mode) {
    name_ = LastComponent(destination);
    folder_ = UniqueFd(open(ParentFolder(destination).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder_.valid() || name_.empty())
        return false;
    if (!CopySeam().refuseUnnamedTemporary) {
        file_ = UniqueFd(openat(folder_.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
        if (file_.valid())
            return true;
        if (!LacksUnnamedTemporary(errno))
            return false;
    }
    return OpenHidden(mode);
}

// Locked while it is written, so that a later copy into the folder leaves it alone.
bool StagedFile::OpenHidden(mode_t mode) {
    hiddenName_ = CreateUnderHiddenName([&](const char* name) {
        file_ = UniqueFd(openat(folder_.get(), name, O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, mode));
        return file_.valid();
    });
    if (file_.valid() && LockTemporary(file_.get()) == TemporaryLock::HeldElsewhere)
        file_.Reset();  // being taken for a leftover: the destructor removes it
    return file_.valid();
}

bool StagedFile::Commit(NameSync nameSync) {
    if (!file_.valid() || fsync(file_.get()) != 0)
        return false;
    const bool named =
        hiddenName_.empty()
            ? LinkUnnamed()
            : RenameWithoutReplacing(folder_.get(), hiddenName_.c_str(), name_.c_str(), false);
    if (!named)
        return false;
    committed_ = true;
    if (nameSync == NameSync::ByCaller || fsync(folder_.get()) == 0)
        return true;
    // The name may not survive a crash: take it back rather than report an unsure copy.
    unlinkat(folder_.get(), name_.c_str(), 0);
    return false;
}

bool StagedFile::LinkUnnamed() {
    // AT_EMPTY_PATH needs CAP_DAC_READ_SEARCH; the /proc link works for everyone.
    if (linkat(file_.get(), "", folder_.get(), name_.c_str(), AT_EMPTY_PATH) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    const std::string self = "/proc/self/fd/" + std::to_string(file_.get());
    return linkat(AT_FDCWD, self.c_str(), folder_.get(), name_.c_str(), AT_SYMLINK_FOLLOW) == 0;
}
