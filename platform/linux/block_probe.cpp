// platform/linux/: the only place that calls the operating system.
#include "platform/linux/block_probe.h"

#include <blkid.h>
#include <sys/stat.h>

#include <memory>

namespace {

struct ProbeDeleter {
    void operator()(blkid_struct_probe* probe) const { blkid_free_probe(probe); }
};

// Opening a FIFO or a terminal could block or have effects; only disks and images are read.
bool IsProbeable(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && (S_ISBLK(status.st_mode) || S_ISREG(status.st_mode));
}

}  // namespace

bool ProbeSuperblockTag(const std::string& path, const char* tag, std::string& value) {
    if (!IsProbeable(path))
        return false;
    const std::unique_ptr<blkid_struct_probe, ProbeDeleter> probe(
        blkid_new_probe_from_filename(path.c_str()));
    if (probe == nullptr)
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
