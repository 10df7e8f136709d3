/*
 * Sends output either as plain lines for people or as one JSON object per line, with json_
 * choosing between them. Text does nothing in JSON mode and Json does nothing in text mode, so
 * Event passes its data to the one that will print. Both Error forms end in ErrorWithFields, and
 * lock_ keeps lines from different threads from mixing.
 */
#include "host/output.h"

#include <fmt/format.h>

#include <cstdio>

#include "host/result_names.h"

void Output::Text(std::string_view line) {
    if (json_)
        return;
    std::lock_guard guard(lock_);
    fmt::print(stream_, "{}\n", line);
    std::fflush(stream_);
}

void Output::Json(const nlohmann::json& object) {
    if (!json_)
        return;
    std::lock_guard guard(lock_);
    // A sink takes the object instead of the stream, and runs while lock_ is held.
    if (sink_) {
        sink_(object);
        return;
    }
    // Names read from a card may hold bytes that are not UTF-8: replace rather than fail.
    fmt::print(stream_, "{}\n",
               object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    std::fflush(stream_);
}

void Output::Event(std::string_view line, const nlohmann::json& object) {
    if (json_) {
        Json(object);
    } else {
        Text(line);
    }
}

void Output::Error(std::string_view message, std::string_view hint) {
    ErrorWithFields(message, nlohmann::json::object(), hint);
}

void Output::Error(std::string_view message, FxResult code, std::string_view hint) {
    ErrorWithFields(fmt::format("{} ({})", message, ResultName(code)), {{"code", ResultName(code)}},
                    hint);
}

void Output::ErrorWithFields(std::string_view message, nlohmann::json fields,
                             std::string_view hint) {
    if (json_) {
        fields["event"] = "error";
        fields["message"] = message;
        if (!hint.empty())
            fields["hint"] = hint;
        // Json takes lock_ itself, so this branch returns before the guard below.
        Json(fields);
        return;
    }
    std::lock_guard guard(lock_);
    fmt::print(errors_, "fxhost: {}\n", message);
    if (!hint.empty())
        fmt::print(errors_, "  {}\n", hint);
}
