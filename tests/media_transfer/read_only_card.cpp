#include "tests/media_transfer/read_only_card.h"

#include <sys/mount.h>
#include <sys/stat.h>

ReadOnlyCard::ReadOnlyCard(std::string folder) : folder_(std::move(folder)) {
    mkdir(folder_.c_str(), 0755);
    mounted_ = mount("usbsource-test", folder_.c_str(), "tmpfs", 0, "size=4m") == 0;
}

ReadOnlyCard::~ReadOnlyCard() {
    if (mounted_)
        umount2(folder_.c_str(), MNT_DETACH);
}

bool ReadOnlyCard::Seal() {
    return mounted_ &&
           mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}
