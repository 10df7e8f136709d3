// The system calls behind the exported UTF-16 path functions, taking UTF-8 paths. Each answers
// exactly what the system call answered and leaves errno as the call set it.
#pragma once

#include "platform/service.h"

class PathCalls {
  public:
    virtual int Access(const char* path, int mode) = 0;
    virtual int Open(const char* path, int flags, int mode) = 0;  // a descriptor, or -1
    virtual int Unlink(const char* path) = 0;

  protected:
    ~PathCalls() = default;
};

template <>
PathCalls& Service<PathCalls>::System();
