// A system log that keeps its lines, for tests that check what was logged.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/system_log.h"

class RecordingLog final : public SystemLog {
  public:
    void Write(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};
