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

std::optional<std::string> ProbeSuperblockTag(const std::string& path, const char* tag) {
    if (!IsProbeable(path))
        return std::nullopt;
    const std::unique_ptr<blkid_struct_probe, ProbeDeleter> probe(
        blkid_new_probe_from_filename(path.c_str()));
    if (probe == nullptr)
        return std::nullopt;
    blkid_probe_enable_superblocks(probe.get(), 1);
    blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_TYPE | BLKID_SUBLKS_LABEL);
    if (blkid_do_safeprobe(probe.get()) != 0)
        return std::nullopt;
    const char* value = nullptr;
    size_t length = 0;
    if (blkid_probe_lookup_value(probe.get(), tag, &value, &length) != 0 || value == nullptr)
        return std::nullopt;
    return std::string(value);
}
