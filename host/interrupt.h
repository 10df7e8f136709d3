// Ctrl-C during an import: the first asks to stop after the current file, the second ends the
// process at once (the default action comes back after the first).
#pragma once

// Idempotent.
void WatchForInterrupt();
bool InterruptRequested();
