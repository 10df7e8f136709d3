/*
 * Mounts a small tmpfs on a folder so a test can fill it and then seal it read-only, and wraps the
 * sources of a chosen volume so that copying still works while removing the original after a copy
 * is refused.
 */
#include "tests/media_transfer/read_only_card.h"

#include <sys/mount.h>
#include <sys/stat.h>

ReadOnlyCard::ReadOnlyCard(std::string folder) : folder_(std::move(folder)) {
    mkdir(folder_.c_str(), 0755);
    mounted_ = mount("usbsource-test", folder_.c_str(), "tmpfs", 0, "size=4m") == 0;
}

ReadOnlyCard::~ReadOnlyCard() {
    // MNT_DETACH unhooks the mount even while a descriptor on it is open, where a plain unmount
    // would fail as busy.
    if (mounted_)
        umount2(folder_.c_str(), MNT_DETACH);
}

bool ReadOnlyCard::Seal() {
    return mounted_ &&
           mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

namespace {

class SealedSource final : public SourceItem {
  public:
    explicit SealedSource(std::unique_ptr<SourceItem> real) : real_(std::move(real)) {}
    bool CopyTo(const std::string& destination, CopyCheck check) override {
        return real_->CopyTo(destination, check);
    }
    Removal RemoveCopied() override { return Removal::Refused; }

  private:
    std::unique_ptr<SourceItem> real_;
};

}  // namespace

std::unique_ptr<SourceItem> ReadOnlyVolumeFileSystem::OpenSource(const ItemPlace& item,
                                                                 const FileIdentity& listed) {
    auto real = real_.OpenSource(item, listed);
    if (real == nullptr || !OnVolume(item))
        return real;
    return std::make_unique<SealedSource>(std::move(real));
}
