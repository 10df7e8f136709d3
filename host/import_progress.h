// The live progress line on a terminal, redrawn several times a second from its own thread
// while Acquire blocks the main one. Lines printed through it appear above the live line.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <thread>

#include "host/output.h"
#include "host/progress_line.h"

class ImportProgress {
  public:
    ImportProgress(Output& out, uint64_t filesTotal, uint64_t bytesTotal);
    ~ImportProgress();
    ImportProgress(const ImportProgress&) = delete;
    ImportProgress& operator=(const ImportProgress&) = delete;

    void StartFile(uint64_t size);
    // Counts the file as handled; `copiedBytes` is 0 for a skipped or failed one.
    void FinishFile(uint64_t size, uint64_t copiedBytes);
    // A line for people, kept above the live line.
    void Print(std::string_view line);

  private:
    using Clock = std::chrono::steady_clock;

    void Tick();
    void Draw();       // under state_
    void DrawIfDue();  // under state_: file events, at most every few dozen ms
    void Clear();

    Output& out_;
    std::mutex state_;
    std::condition_variable wake_;
    bool stopping_ = false;
    ProgressSnapshot done_;
    uint64_t copiedBytes_ = 0;  // bytes actually copied, for the throughput
    uint64_t currentSize_ = 0;
    bool inFile_ = false;
    Clock::time_point started_;
    Clock::time_point fileStarted_;
    Clock::time_point lastDrawn_;
    std::thread ticker_;
};
