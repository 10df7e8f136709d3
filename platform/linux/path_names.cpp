// platform/linux/: the only place that calls the operating system.
#include "platform/linux/path_names.h"

#include <sys/random.h>
#include <unistd.h>

std::string ParentFolder(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string LastComponent(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string HiddenTemporaryName() {
    unsigned char bytes[8] = {};
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        bytes[0] ^= static_cast<unsigned char>(getpid());
    static const char kDigits[] = "0123456789abcdef";
    std::string name = ".usbsource-";
    for (unsigned char byte : bytes) {
        name += kDigits[byte >> 4];
        name += kDigits[byte & 15];
    }
    return name + ".part";
}
