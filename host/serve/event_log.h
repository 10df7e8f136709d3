// Events kept in order for the page's event streams: writers append, each reader waits for
// what came after the last event it saw. An import's log is replayed from the start, so a page
// that connects late still sees the whole run.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

class EventLog {
  public:
    void Append(const nlohmann::json& event);
    // No events follow; waiting readers return.
    void Close();

    struct Batch {
        std::vector<std::string> events;  // each one JSON object
        bool closed = false;              // and every event has been read
    };
    // Events from index `next` on, waiting up to `timeout` for the first; advances `next`.
    Batch WaitFrom(std::size_t& next, std::chrono::milliseconds timeout);
    std::size_t size();

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
    bool closed_ = false;
};
