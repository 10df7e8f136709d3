// The live line of an import: files and bytes done, throughput and time left.
#pragma once

#include <cstdint>
#include <string>

// Byte counts include what has been written of the file being copied.
struct ProgressSnapshot {
    uint64_t filesDone = 0;
    uint64_t filesTotal = 0;
    uint64_t bytesDone = 0;    // handled, skipped files included
    uint64_t bytesCopied = 0;  // actually copied: what the throughput is made of
    uint64_t bytesTotal = 0;
    double elapsedSeconds = 0;
};

std::string FormatBytes(uint64_t bytes);
std::string FormatProgressLine(const ProgressSnapshot& snapshot);
