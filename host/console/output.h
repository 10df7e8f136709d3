// Where every command writes: plain text for people, or one JSON object per line for scripts.
// One lock guards stdout, because the progress line is drawn from its own thread.
#pragma once

#include <cstdio>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "plugin/contract/fx_result.h"

// Writes `text` to `stream` as it is. A write that fails is dropped, never thrown: a terminal
// closed under an import must not end it before its file and its report are done.
void WriteOut(std::FILE* stream, std::string_view text);

class Output {
  public:
    // Where JSON events go instead of stdout, e.g. to a web page's event stream.
    using Sink = std::function<void(const nlohmann::json&)>;

    explicit Output(bool json);
    // Everything to `stream` instead of stdout and stderr, e.g. a report file. Lines are not
    // flushed one by one: a slow disk must not hold up whoever writes them.
    Output(bool json, std::FILE* stream)
        : json_(json), terminal_(false), stream_(stream), errors_(stream), flushLines_(false) {}
    Output(bool json, Sink sink)
        : json_(json), terminal_(false), sink_(std::move(sink)), flushLines_(false) {}

    bool json() const { return json_; }
    std::mutex& lock() { return lock_; }

    // Text mode only: one line on stdout. Ignored with --json.
    void Text(std::string_view line);
    // JSON mode only: one object on one line. Ignored in text mode.
    void Json(const nlohmann::json& object);
    // The same event for both: `line` for people, `object` for scripts.
    void Event(std::string_view line, const nlohmann::json& object);
    // Lines already formatted for the mode, written as they are. Flushed at once only on a
    // terminal, where someone watches: a long listing into a file or pipe goes in large writes.
    void Write(std::string_view lines);

    // An error: what was wrong and what to do. stderr in text mode, an "error" event in JSON.
    void Error(std::string_view message, std::string_view hint = {});
    void Error(std::string_view message, FxResult code, std::string_view hint = {});

  private:
    void ErrorWithFields(std::string_view message, nlohmann::json fields, std::string_view hint);

    bool json_;
    bool terminal_;
    Sink sink_;
    std::FILE* stream_ = stdout;
    std::FILE* errors_ = stderr;
    bool flushLines_ = true;
    std::mutex lock_;
};
