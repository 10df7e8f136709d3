/*
 * Keeps one terminal line current from two sides: file events update the counters and redraw if
 * the last draw is old enough, while a ticker thread redraws at a fixed interval so that the
 * estimate for the file in progress keeps moving. state_ guards the counters and times, the
 * output's lock guards the terminal. Where both are held, state_ is taken first; another order
 * could deadlock the two threads.
 */
#include "host/import_progress.h"

#include <fmt/format.h>

#include <cstdio>

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(200);
// Many small files would otherwise flood the terminal.
constexpr auto kEventRedrawInterval = std::chrono::milliseconds(50);

double SecondsBetween(std::chrono::steady_clock::time_point from,
                      std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace

ImportProgress::ImportProgress(Output& out, uint64_t filesTotal, uint64_t bytesTotal)
    : out_(out), started_(Clock::now()) {
    done_.filesTotal = filesTotal;
    done_.bytesTotal = bytesTotal;
    // Started last, as the new thread draws from the totals set above.
    ticker_ = std::thread([this] { Tick(); });
}

ImportProgress::~ImportProgress() {
    {
        std::lock_guard guard(state_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Joined without state_ held: Tick must retake it to see stopping_ and leave its wait.
    ticker_.join();
    std::lock_guard guard(state_);
    Draw();
    std::lock_guard print(out_.lock());
    fmt::print("\n");
    std::fflush(stdout);
}

void ImportProgress::StartFile(uint64_t size) {
    std::lock_guard guard(state_);
    currentSize_ = size;
    fileStarted_ = Clock::now();
    inFile_ = true;
    DrawIfDue();
}

void ImportProgress::FinishFile(uint64_t size, uint64_t copiedBytes) {
    std::lock_guard guard(state_);
    ++done_.filesDone;
    done_.bytesDone += size;
    copiedBytes_ += copiedBytes;
    inFile_ = false;
    DrawIfDue();
}

void ImportProgress::Print(std::string_view line) {
    std::lock_guard guard(state_);
    Clear();
    {
        // Released before Draw, which takes the same lock itself.
        std::lock_guard print(out_.lock());
        fmt::print("{}\n", line);
    }
    Draw();
}

void ImportProgress::Tick() {
    std::unique_lock guard(state_);
    while (!wake_.wait_for(guard, kRedrawInterval, [this] { return stopping_; })) Draw();
}

void ImportProgress::DrawIfDue() {
    if (Clock::now() - lastDrawn_ >= kEventRedrawInterval)
        Draw();
}

void ImportProgress::Draw() {
    const auto now = Clock::now();
    lastDrawn_ = now;
    ProgressSnapshot shown = done_;
    shown.elapsedSeconds = SecondsBetween(started_, now);
    shown.bytesCopied = copiedBytes_;
    if (inFile_) {
        // Only finished copies feed the rate: 30 MB after 10 s gives 3 MB/s, and it is 0 until a
        // first copy ends.
        const double rate = shown.elapsedSeconds > 0 ? copiedBytes_ / shown.elapsedSeconds : 0;
        const uint64_t estimate =
            EstimateBytesInFile(currentSize_, SecondsBetween(fileStarted_, now), rate);
        // Added to the drawn snapshot only; FinishFile later adds the real size to done_.
        shown.bytesDone += estimate;
        shown.bytesCopied += estimate;
    }
    std::lock_guard print(out_.lock());
    fmt::print("\r\x1b[K{}", FormatProgressLine(shown));
    std::fflush(stdout);
}

void ImportProgress::Clear() {
    std::lock_guard print(out_.lock());
    fmt::print("\r\x1b[K");
}
