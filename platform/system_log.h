// One line in the system log. The line is data, never a format.
#pragma once

#include <string_view>

#include "platform/service.h"

class SystemLog {
  public:
    virtual void Write(std::string_view line) = 0;

  protected:
    ~SystemLog() = default;
};

template <>
SystemLog& Service<SystemLog>::System();

inline void LogLine(std::string_view line) {
    Service<SystemLog>::Get().Write(line);
}
