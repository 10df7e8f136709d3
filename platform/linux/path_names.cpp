// platform/linux/: the only place that calls the operating system.
#include "platform/linux/path_names.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>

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

namespace {

constexpr std::string_view kTemporaryPrefix = ".usbsource-";
constexpr std::string_view kTemporarySuffix = ".part";
constexpr size_t kTemporaryDigits = 16;
constexpr char kDigits[] = "0123456789abcdef";

}  // namespace

std::string HiddenTemporaryName() {
    unsigned char bytes[8] = {};
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // No randomness to be had: the time, the process and a count still differ per call,
        // where the process id alone would give every retry the same taken name.
        static std::atomic<uint64_t> count{0};
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        const uint64_t mixed =
            (static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec)) ^
            (static_cast<uint64_t>(getpid()) << 40) ^ (++count * 0x9E3779B97F4A7C15u);
        std::memcpy(bytes, &mixed, sizeof bytes);
    }
    std::string name(kTemporaryPrefix);
    for (unsigned char byte : bytes) {
        name += kDigits[byte >> 4];
        name += kDigits[byte & 15];
    }
    return name.append(kTemporarySuffix);
}

bool IsHiddenTemporaryName(std::string_view name) {
    if (name.size() != kTemporaryPrefix.size() + kTemporaryDigits + kTemporarySuffix.size() ||
        !name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix))
        return false;
    const std::string_view digits = name.substr(kTemporaryPrefix.size(), kTemporaryDigits);
    return digits.find_first_not_of(kDigits) == std::string_view::npos;
}
