/*
 * Decodes and checks small pieces of system text, and reads the files some of them come from. The
 * decoders work on bytes alone and keep no state; only ReadBoundedFile touches the system.
 * UdevProperty and TrimSysfsValue return views into the caller's text, which must stay alive as
 * long as the result is used, while DecodeUdevLabel and DeviceNodeName build strings of their own.
 */
#include "platform/linux/outside_text.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "platform/linux/unique_fd.h"
#include "platform/mount_source.h"

namespace {

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsSysfsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

std::string DecodeUdevLabel(std::string_view linkName) {
    std::string decoded;
    decoded.reserve(linkName.size());
    for (size_t i = 0; i < linkName.size(); ++i) {
        // `i + 3` must be a valid index, so an escape cut off at the end is copied literally. In
        // "A\x20B" the digits give 2 * 16 + 0 = 32, a space, and `i` moves to the last digit.
        if (linkName[i] == '\\' && i + 3 < linkName.size() && linkName[i + 1] == 'x') {
            const int high = HexDigitValue(linkName[i + 2]);
            const int low = HexDigitValue(linkName[i + 3]);
            if (high >= 0 && low >= 0) {
                decoded.push_back(static_cast<char>(high * 16 + low));
                i += 3;
                continue;
            }
        }
        decoded.push_back(linkName[i]);
    }
    return decoded;
}

std::string_view UdevProperty(std::string_view entry, std::string_view key) {
    while (!entry.empty()) {
        const size_t end = entry.find('\n');
        const std::string_view line = entry.substr(0, end);
        entry.remove_prefix(end == std::string_view::npos ? entry.size() : end + 1);
        // The '=' test keeps a key from matching a longer one that starts with it, such as
        // ID_FS_LABEL and ID_FS_LABEL_ENC. The first matching line wins.
        if (line.starts_with("E:") && line.substr(2).starts_with(key) &&
            line.substr(2 + key.size()).starts_with('='))
            return line.substr(3 + key.size());
    }
    return {};
}

bool IsPlainDeviceName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::string DeviceNodeName(std::string_view mountSource) {
    std::string name = DeviceNameFromMountFrom(mountSource);
    // The whole source, not a piece of it: "/dev/" and the name, nothing cut or left over.
    if (!IsPlainDeviceName(name) || mountSource != "/dev/" + name)
        return std::string();
    return name;
}

std::string_view TrimSysfsValue(std::string_view content) {
    while (!content.empty() && IsSysfsSpace(content.front())) content.remove_prefix(1);
    while (!content.empty() && IsSysfsSpace(content.back())) content.remove_suffix(1);
    return content;
}

int KernelMajorVersion(std::string_view release) {
    int major = 0;
    for (const char c : release) {
        if (c < '0' || c > '9')
            break;
        // Tested before multiplying, as signed overflow is undefined: with a 32-bit int, 214748364
        // can still take a 7, but an 8 gives 0.
        if (major > (INT_MAX - (c - '0')) / 10)
            return 0;
        major = major * 10 + (c - '0');
    }
    return major;
}

// Files read with a bound.

std::optional<std::string> ReadBoundedFile(const std::filesystem::path& path, size_t limit) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    // The open descriptor is examined, not the path, so the file checked is the file read.
    if (!fd.valid() || fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    std::string content;
    constexpr size_t kChunk = 64 * 1024;
    for (;;) {
        // One byte past the limit tells a file of exactly `limit` bytes from a longer one.
        const size_t room = std::min(kChunk, limit + 1 - content.size());
        // `content` never exceeds `limit` here, so `room` is at least 1 and a read of 0 means the
        // end of the file.
        const size_t used = content.size();
        content.resize(used + room);
        const ssize_t got = read(fd.get(), content.data() + used, room);
        if (got < 0 && errno == EINTR) {
            // Undoes the growth, or the unread zero bytes would count as content.
            content.resize(used);
            continue;
        }
        if (got < 0)
            return std::nullopt;
        content.resize(used + static_cast<size_t>(got));
        if (got == 0)
            return content;
        if (content.size() > limit)
            return std::nullopt;
    }
}
