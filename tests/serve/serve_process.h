// `fxhost serve` running as a subprocess against a fixture system root, for as long as the
// object lives; Ctrl-C (SIGINT) ends it, as SIGTERM and SIGHUP do.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

class ServeProcess {
  public:
    // Waits (bounded) for the line with the address; port() is 0 when it never came.
    // The thumbnail cache and the import history live below `cacheHome`.
    ServeProcess(const std::vector<std::string>& arguments, const std::filesystem::path& systemRoot,
                 const std::filesystem::path& cacheHome);
    ~ServeProcess();
    ServeProcess(const ServeProcess&) = delete;
    ServeProcess& operator=(const ServeProcess&) = delete;

    int port() const { return port_; }
    const std::string& token() const { return token_; }
    pid_t pid() const { return pid_; }
    // Sends `signal` and waits (bounded); the exit status, or -1 when it had to be killed.
    int Stop(int signal = SIGINT);
    // Waits (bounded) for it to end by itself; the exit status, or -1 when it had to be killed.
    int Wait();

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    int port_ = 0;
    std::string token_;
};
