// Requests to stop an import: Ctrl-C (SIGINT), a service stopped (SIGTERM), a terminal closed
// (SIGHUP). The first asks the run to end after the current file, the second, of any of them,
// to stop at once. They are only counted here; a watcher thread acts on them.
#pragma once

#include <string>

// What SIGHUP means to the command: a stop, as for a terminal that closed; or a request to
// reload, which watch answers itself and which stops nothing.
enum class Hangup { Stops, Reloads };

// Installs the handlers once; the first call decides what SIGHUP means. From here a write to
// a closed pipe fails rather than ends the process, so that an import still finishes its
// file and its report. Until a watcher is armed, a second stop request ends the process as
// the signal's default action would.
void WatchForInterrupt(Hangup hangup = Hangup::Stops);
bool InterruptRequested();
int InterruptCount();
// The signal of the first stop request, 0 before one; its name ("SIGTERM"), empty before one.
int InterruptSignal();
std::string InterruptSignalName();
// How many SIGHUPs came asking for a reload.
int ReloadRequests();
// A descriptor that becomes readable on every signal counted here, for a watcher's poll; -1
// when none. The watcher empties it with DrainInterruptWake.
int InterruptWakeFd();
void DrainInterruptWake();
// Whether a watcher handles the second stop request itself.
void ArmInterruptWatcher(bool armed);
