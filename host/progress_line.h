// The live line of an import: files and bytes done, throughput and time left.
#pragma once

#include <cstdint>
#include <string>

// Byte counts may include an estimate for the file being copied.
struct ProgressSnapshot {
    uint64_t filesDone = 0;
    uint64_t filesTotal = 0;
    uint64_t bytesDone = 0;    // handled, skipped files included
    uint64_t bytesCopied = 0;  // actually copied: what the throughput is made of
    uint64_t bytesTotal = 0;
    double elapsedSeconds = 0;
};

// Bytes of the file being copied, estimated: Acquire reports nothing until it is done, so
// assume the throughput seen so far, never reaching the end before the file is done.
uint64_t EstimateBytesInFile(uint64_t fileSize, double secondsInFile, double bytesPerSecond);

std::string FormatBytes(uint64_t bytes);
std::string FormatProgressLine(const ProgressSnapshot& snapshot);
