#include "host/console/output.h"

#include <fmt/format.h>

#include <unistd.h>

#include <cstdio>

#include "host/console/result_names.h"

namespace {

// Static: stdout may still be flushed after main returns. The C library sizes a buffer it
// allocates itself by the file's block size, whatever size it is asked for.
char outputBuffer[64 * 1024];

}  // namespace

void WriteOut(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

Output::Output(bool json) : json_(json), terminal_(isatty(STDOUT_FILENO) == 1) {
    // Into a file or pipe, a long listing goes out in few large writes.
    if (!terminal_)
        std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
}

void Output::Text(std::string_view line) {
    if (json_)
        return;
    std::lock_guard guard(lock_);
    WriteOut(stream_, fmt::format("{}\n", line));
    if (flushLines_)
        std::fflush(stream_);
}

void Output::Json(const nlohmann::json& object) {
    if (!json_)
        return;
    std::lock_guard guard(lock_);
    if (sink_) {
        sink_(object);
        return;
    }
    // Names read from a card may hold bytes that are not UTF-8: replace rather than fail.
    WriteOut(stream_, object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
    if (flushLines_)
        std::fflush(stream_);
}

void Output::Event(std::string_view line, const nlohmann::json& object) {
    if (json_) {
        Json(object);
    } else {
        Text(line);
    }
}

void Output::Write(std::string_view lines) {
    std::lock_guard guard(lock_);
    WriteOut(stream_, lines);
    if (terminal_)
        std::fflush(stream_);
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
        Json(fields);
        return;
    }
    std::lock_guard guard(lock_);
    WriteOut(errors_, fmt::format("fxhost: {}\n", message));
    if (!hint.empty())
        WriteOut(errors_, fmt::format("  {}\n", hint));
}
