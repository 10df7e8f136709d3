// This process's own I/O counters from /proc/self/io: the bytes every thread has handed to
// write-like calls so far. The plug-in copies on the calling thread and reports nothing until
// a file is done, so the counter is how the host sees a copy advance.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

// The "wchar" count of the whole process, or of its thread `thread` alone (a gettid()
// value), so that other threads' writes (a server's answers, say) do not count; nullopt when
// the kernel does not offer it.
std::optional<uint64_t> ReadWrittenBytes(pid_t thread = 0);
