#include "tests/host/fxhost_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace {

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

[[noreturn]] void ExecInChild(const std::vector<std::string>& arguments, const FxhostPlace& place,
                              const std::filesystem::path& outPath,
                              const std::filesystem::path& errPath,
                              const std::filesystem::path& dataHome) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int none = open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || none < 0)
        _exit(127);
    dup2(none, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    if (!place.workingDir.empty() && chdir(place.workingDir.c_str()) != 0)
        _exit(127);
    if (place.systemRoot.empty()) {
        unsetenv("USBSOURCE_SYSROOT");
    } else {
        setenv("USBSOURCE_SYSROOT", place.systemRoot.c_str(), 1);
    }
    // The import history of a test stays in its own folders, never the user's.
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    std::vector<char*> argv = {const_cast<char*>(FXHOST_PATH)};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(FXHOST_PATH, argv.data());
    _exit(127);
}

}  // namespace

std::vector<nlohmann::json> FxhostRun::JsonLines() const {
    std::vector<nlohmann::json> lines;
    std::istringstream text(out);
    for (std::string line; std::getline(text, line);) {
        try {
            lines.push_back(nlohmann::json::parse(line));
        } catch (const nlohmann::json::parse_error& error) {
            ADD_FAILURE() << "not a JSON line: " << line << " (" << error.what() << ")";
        }
    }
    return lines;
}

FxhostRun RunFxhost(const std::vector<std::string>& arguments, const FxhostPlace& place) {
    TempDir capture;
    const auto outPath = capture.path() / "stdout";
    const auto errPath = capture.path() / "stderr";
    const auto dataHome =
        place.workingDir.empty() ? capture.path() / "data" : place.workingDir / "data";
    const pid_t child = fork();
    if (child == 0)
        ExecInChild(arguments, place, outPath, errPath, dataHome);
    FxhostRun run;
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        ADD_FAILURE() << "cannot run " << FXHOST_PATH;
        return run;
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = ReadAll(outPath);
    run.err = ReadAll(errPath);
    return run;
}
