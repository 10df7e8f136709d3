// platform/linux/: the only place that calls the operating system.
#include "platform/linux/block_probe.h"

#include <blkid.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

#include "platform/linux/unique_fd.h"

namespace {

struct ProbeDeleter {
    void operator()(blkid_struct_probe* probe) const { blkid_free_probe(probe); }
};

// Only disks and images are read; the open itself never waits (as it would on a FIFO).
UniqueFd OpenProbeable(const std::string& path) {
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (!fd.valid() || fstat(fd.get(), &status) != 0 ||
        !(S_ISBLK(status.st_mode) || S_ISREG(status.st_mode)))
        return UniqueFd();
    return fd;
}

}  // namespace

bool ProbeSuperblockTag(const std::string& path, const char* tag, std::string& value) {
    const UniqueFd fd = OpenProbeable(path);
    if (!fd.valid())
        return false;
    // The probe reads through our descriptor and leaves closing it to us.
    const std::unique_ptr<blkid_struct_probe, ProbeDeleter> probe(blkid_new_probe());
    if (probe == nullptr || blkid_probe_set_device(probe.get(), fd.get(), 0, 0) != 0)
        return false;
    blkid_probe_enable_superblocks(probe.get(), 1);
    blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_TYPE | BLKID_SUBLKS_LABEL);
    if (blkid_do_safeprobe(probe.get()) != 0)
        return false;
    const char* found = nullptr;
    if (blkid_probe_lookup_value(probe.get(), tag, &found, nullptr) != 0 || found == nullptr ||
        *found == '\0')
        return false;
    value = found;
    return true;
}
