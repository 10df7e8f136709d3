// Runs a piece of a test in a forked child process: to give it another user's rights or a
// mount namespace of its own, and to survive it when it hangs.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

struct ChildOutcome {
    bool finished = false;  // exited by itself with status 0 within the time allowed
    std::string output;     // what the body returned, or wrote to `out` before it stopped
};

// Runs `body` in a child that is killed after `seconds`. With `user`, the child drops to that
// user (and its group of the same number, no supplementary groups) first. The body may write
// progress lines through `out` (a pipe closed on exec); its return value is written after them.
ChildOutcome RunInChild(const std::function<std::string(int out)>& body, unsigned seconds,
                        std::optional<uid_t> user = std::nullopt);

// Waits until process `pid` has ended (a child of ours may still be left to reap), at most
// `patience`; true once it has.
bool WaitUntilEnded(pid_t pid, std::chrono::milliseconds patience);

// Writes a progress line of the body to the parent, through the `out` RunInChild gave it.
void WriteToParent(int out, const std::string& text);

// Moves the calling process (a child of RunInChild) into a mount namespace of its own. The
// mounts copied from the parent namespace that belong to tests (FUSE mounts, anything below
// the temporary folder) are detached at once: a copy would keep their volumes in use after
// their own tests unmount them. False when the namespace cannot be made.
bool EnterPrivateMountNamespace();

// The number of the user "nobody", for running as someone without rights.
inline constexpr uid_t kNobody = 65534;
