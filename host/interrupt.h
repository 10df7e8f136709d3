// Ctrl-C during an import: the first asks the run to end after the current file, the second
// to stop at once. Both are only counted here; a watcher thread acts on them.
#pragma once

// Installs the handler once. Until a watcher is armed, a second Ctrl-C ends the process as
// the default action would.
void WatchForInterrupt();
bool InterruptRequested();
int InterruptCount();
// A descriptor that becomes readable on every Ctrl-C, for a watcher's poll; -1 when none.
int InterruptWakeFd();
// Whether a watcher handles the second Ctrl-C itself.
void ArmInterruptWatcher(bool armed);
