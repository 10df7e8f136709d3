/*
 * Picks single events out of what a captured run printed, parsing its output anew on each call, so
 * the functions can be called in any order. A summary or file event that is missing fails the test
 * but does not end it: the caller goes on with an empty object. The reports are looked up on disk
 * instead, in no fixed order.
 */
#include "tests/host/import_json.h"

#include <gtest/gtest.h>

nlohmann::json Summary(const FxhostRun& run) {
    const auto lines = run.JsonLines();
    if (lines.empty() || lines.back()["event"] != "summary") {
        ADD_FAILURE() << "no summary at the end: " << run.out << run.err;
        return nlohmann::json::object();
    }
    return lines.back();
}

std::vector<nlohmann::json> FileEvents(const FxhostRun& run) {
    std::vector<nlohmann::json> files;
    for (auto& line : run.JsonLines()) {
        if (line["event"] == "file")
            files.push_back(std::move(line));
    }
    return files;
}

nlohmann::json FileEvent(const FxhostRun& run, const std::string& relative) {
    for (auto& file : FileEvents(run)) {
        if (file["relative"] == relative)
            return file;
    }
    ADD_FAILURE() << "no file event for " << relative << ": " << run.out;
    return nlohmann::json::object();
}

std::vector<std::filesystem::path> ImportReports(const std::filesystem::path& dest) {
    std::vector<std::filesystem::path> reports;
    // Throws when the folder does not exist, which fails the calling test.
    for (const auto& entry : std::filesystem::directory_iterator(dest / ".usbsource")) {
        if (entry.path().filename().string().starts_with("import-"))
            reports.push_back(entry.path());
    }
    return reports;
}
