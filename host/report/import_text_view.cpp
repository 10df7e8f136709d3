/*
 * Turns import events into terminal text: lasting lines that scroll up, and one live progress line
 * redrawn in place beneath them. Each event handler takes lock_ and then works through the private
 * helpers, which expect it to be held. Those take the output's own lock just around a write, so
 * lock_ comes first and the output's lock second. Both progress events and finished files update
 * the one snapshot from which the live line is drawn.
 */
#include "host/report/import_text_view.h"

#include <fmt/format.h>

#include <cstdio>

#include "host/report/import_summary_text.h"

namespace {

// Many small files would otherwise flood the terminal.
constexpr auto kRedrawInterval = std::chrono::milliseconds(50);

}  // namespace

void ImportTextView::OnAudit(const CardAudit& audit) {
    std::lock_guard guard(lock_);
    for (const auto& folder : audit.unreadable)
        Above(fmt::format("fxhost: {}: {}", folder.folder, folder.cause), true);
    for (const auto& file : audit.unlisted)
        Above(fmt::format("fxhost: {}: on the card but not listed by the library", file), true);
}

void ImportTextView::OnStart(const ImportStart& start) {
    std::lock_guard guard(lock_);
    shown_.filesTotal = start.files;
    shown_.bytesTotal = start.bytes;
}

void ImportTextView::OnFileStarted(const FileStart& /*start*/) {
    std::lock_guard guard(lock_);
    // The snapshot may hold counts from an OnFile whose own redraw came too soon and was skipped;
    // this draws them once 50 ms have passed.
    if (live_ && std::chrono::steady_clock::now() - lastDrawn_ >= kRedrawInterval)
        Draw();
}

void ImportTextView::OnProgress(const ProgressEvent& progress) {
    std::lock_guard guard(lock_);
    shown_.filesDone = progress.filesDone;
    shown_.filesTotal = progress.filesTotal;
    shown_.bytesDone = progress.runBytesDone;
    shown_.bytesTotal = progress.runBytesTotal;
    shown_.bytesCopied = progress.runBytesCopied;
    shown_.elapsedSeconds = progress.elapsedSeconds;
    if (live_)
        Draw();
}

void ImportTextView::OnFile(const FileEvent& file) {
    std::lock_guard guard(lock_);
    // Progress events counted the file's bytes while it was copied; now it is done whole.
    ++filesDone_;
    // The whole size is added whatever the result, so a failed file moves the totals as well.
    bytesDone_ += file.size;
    shown_.filesDone = filesDone_;
    shown_.bytesDone = bytesDone_;
    const bool failed = file.result == FileResult::Failed;
    // With a live line, a file without any of these marks shows up as a count alone.
    const bool notable = failed || file.conflict != Conflict::None || !file.historyNote.empty() ||
                         !file.nameNote.empty() || file.original == Original::Kept;
    if (!live_ || notable)
        Above(FileLine(file), failed);
    // The note goes to stderr even when the file itself did not fail and its line went to stdout.
    if (!file.historyNote.empty())
        Above(fmt::format("fxhost: {}: {}", file.relative, file.historyNote), true);
    if (live_ && std::chrono::steady_clock::now() - lastDrawn_ >= kRedrawInterval)
        Draw();
}

void ImportTextView::OnStopping(const StopNotice& notice) {
    std::lock_guard guard(lock_);
    Above(StoppingLine(notice), true);
}

void ImportTextView::OnWaiting(const std::string& folder) {
    std::lock_guard guard(lock_);
    Above(fmt::format("fxhost: {} (Ctrl-C to stop)", WaitingLine(folder)), true);
}

void ImportTextView::OnUnlocked(const std::string& folder, const std::string& cause) {
    std::lock_guard guard(lock_);
    Above("fxhost: " + UnlockedLine(folder, cause), true);
}

void ImportTextView::OnError(const std::string& message, const std::string& hint) {
    std::lock_guard guard(lock_);
    // Output writes this text itself, so the live line is wiped before and drawn again after.
    // Clear leaves drawn_ as it was, which is what the test below relies on.
    Clear();
    out_.Error(message, hint);
    if (drawn_)
        Draw();
}

void ImportTextView::OnSummary(const ImportSummary& summary) {
    std::lock_guard guard(lock_);
    // Clear does nothing once drawn_ is false, so it has to come first. With the flag down, Above
    // puts no live line between the summary lines.
    Clear();
    drawn_ = false;
    for (const auto& line : SummaryLines(summary)) Above(line, false);
}

void ImportTextView::Above(const std::string& line, bool error) {
    const bool redraw = drawn_;
    Clear();
    {
        // The block gives the output's lock back before Draw takes it again.
        std::lock_guard print(out_.lock());
        WriteOut(error ? stderr : stdout, line + "\n");
        // The two streams have separate buffers; flushing each line keeps their order on a
        // terminal.
        std::fflush(error ? stderr : stdout);
    }
    if (redraw)
        Draw();
}

void ImportTextView::Draw() {
    lastDrawn_ = std::chrono::steady_clock::now();
    drawn_ = true;
    std::lock_guard print(out_.lock());
    // Carriage return plus erase-to-end-of-line, so a shorter line leaves no tail of a longer one.
    WriteOut(stdout, "\r\x1b[K" + FormatProgressLine(shown_));
    std::fflush(stdout);
}

void ImportTextView::Clear() {
    if (!drawn_)
        return;
    std::lock_guard print(out_.lock());
    WriteOut(stdout, "\r\x1b[K");
    std::fflush(stdout);
}
