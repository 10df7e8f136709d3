/*
 * A growing list of serialized events shared by writers and waiting readers under one lock. Each
 * reader keeps its own index, so several can follow the same log at their own pace.
 */
#include "host/serve/event_log.h"

void EventLog::Append(const nlohmann::json& event) {
    // Names read from a card may hold bytes that are not UTF-8: replace rather than fail.
    std::string text = event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    {
        std::lock_guard guard(lock_);
        events_.push_back(std::move(text));
    }
    changed_.notify_all();
}

void EventLog::Close() {
    {
        std::lock_guard guard(lock_);
        closed_ = true;
    }
    changed_.notify_all();
}

EventLog::Batch EventLog::WaitFrom(std::size_t& next, std::chrono::milliseconds timeout) {
    std::unique_lock guard(lock_);
    // Returns at once when events are waiting or the log is closed. After a timeout the batch is
    // empty and not closed, so the caller simply asks again.
    changed_.wait_for(guard, timeout, [&] { return closed_ || next < events_.size(); });
    Batch batch;
    for (; next < events_.size(); ++next) batch.events.push_back(events_[next]);
    batch.closed = closed_;
    return batch;
}

std::size_t EventLog::size() {
    std::lock_guard guard(lock_);
    return events_.size();
}
