// The engine's side of its progress thread: bytes sampled during a copy, and the requests to
// stop (Ctrl-C, SIGTERM, SIGHUP).
#include <unistd.h>

#include <algorithm>

#include "host/console/interrupt.h"
#include "host/import/destination_folder.h"
#include "host/import/import_engine.h"
#include "host/import/io_counters.h"

void ImportEngine::OnTick() {
    ProgressEvent progress;
    const ImportTally tally = tally_.Counts();
    {
        std::lock_guard guard(state_);
        if (!inCopy_)
            return;
        const uint64_t written = ReadWrittenBytes(copyThread_).value_or(writtenAtStart_);
        // Other writes of the copying thread (the output, the history) count too: never past the
        // file's end, never backwards.
        lastBytes_ = std::max(lastBytes_, std::min(written - writtenAtStart_, currentSize_));
        progress.relative = currentFile_;
        progress.bytes = lastBytes_;
        progress.total = currentSize_;
        progress.filesDone = FilesDone(tally);
        progress.filesTotal = tally.listed;
        progress.runBytesDone = runBytesDone_ + lastBytes_;
        progress.runBytesTotal = runBytesTotal_;
        progress.runBytesCopied = tally.bytesCopied + lastBytes_;
        progress.elapsedSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    }
    listener_.OnProgress(progress);
}

void ImportEngine::OnInterrupt(int count) {
    if (count >= 2)
        StopNow();
    StopNotice notice;
    notice.signal = InterruptSignalName();
    {
        std::lock_guard guard(state_);
        if (inCopy_) {
            notice.currentFile = currentFile_;
            notice.bytesLeft = currentSize_ - lastBytes_;
        }
    }
    listener_.OnStopping(notice);
}

void ImportEngine::StopNow() {
    std::string during;
    {
        std::lock_guard guard(state_);
        // The file in the copy is left to the plug-in, which names it only once complete; the
        // folders made for it go.
        RemoveEmptyFolders(createdFolders_);
        if (inCopy_)
            during = currentFile_;
    }
    ImportSummary summary = Summary();
    summary.stoppedDuring = during;
    listener_.OnSummary(summary);
    _exit(kExitInterrupted);
}
