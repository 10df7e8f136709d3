/*
 * Formats an import's progress for people: counts first, then speed and time left once they can be
 * estimated. Both functions are pure, working only from their arguments.
 */
#include "host/console/progress_line.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

std::string FormatBytes(uint64_t bytes) {
    static constexpr std::array<const char*, 5> kUnits = {"B", "kB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    // Steps are decimal: 1,500,000 gives "1.5 MB". The unit check stops at TB, so larger values
    // just grow their number.
    while (value >= 1000 && unit + 1 < kUnits.size()) {
        value /= 1000;
        ++unit;
    }
    if (unit == 0)
        return fmt::format("{} B", bytes);
    return fmt::format("{:.1f} {}", value, kUnits[unit]);
}

namespace {

// Rounds to whole seconds first, so 59.6 gives "1:00" and not "0:60"; 3725 gives "1:02:05".
std::string FormatDuration(double seconds) {
    const auto whole = static_cast<uint64_t>(seconds + 0.5);
    if (whole >= 3600)
        return fmt::format("{}:{:02}:{:02}", whole / 3600, whole / 60 % 60, whole % 60);
    return fmt::format("{}:{:02}", whole / 60, whole % 60);
}

}  // namespace

std::string FormatProgressLine(const ProgressSnapshot& snapshot) {
    std::string line =
        fmt::format("{}/{} files  {} / {}", snapshot.filesDone, snapshot.filesTotal,
                    FormatBytes(snapshot.bytesDone), FormatBytes(snapshot.bytesTotal));
    // Throughput and time left mean something only after a moment of copying.
    if (snapshot.elapsedSeconds < 0.5 || snapshot.bytesCopied == 0)
        return line;
    const double rate = static_cast<double>(snapshot.bytesCopied) / snapshot.elapsedSeconds;
    // The subtraction is unsigned and would wrap if more was done than the total. With 500 MB
    // copied in 10 seconds and 1.5 GB left, the line ends "50.0 MB/s  0:30 left".
    const uint64_t left =
        snapshot.bytesTotal > snapshot.bytesDone ? snapshot.bytesTotal - snapshot.bytesDone : 0;
    return line + fmt::format("  {}/s  {} left", FormatBytes(static_cast<uint64_t>(rate)),
                              FormatDuration(static_cast<double>(left) / rate));
}
