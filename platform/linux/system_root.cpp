// platform/linux/: the only place that calls the operating system.
#include "platform/linux/system_root.h"

#include <stdlib.h>

std::filesystem::path SystemRoot() {
    // secure_getenv: a set-user-ID host must not let its caller redirect what we read.
    const char* root = secure_getenv("USBSOURCE_SYSROOT");
    if (root == nullptr || *root == '\0')
        return "/";
    return root;
}
