// The local web server of `fxhost serve`: loopback only, every request checked by the
// RequestGuard before any route sees it.
#pragma once

#include <httplib.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/serve/request_guard.h"

class WebServer {
  public:
    // Binds 127.0.0.1 (and [::1] where the system has it) on `port`, 0 for any free one.
    // nullptr with `error` saying why.
    static std::unique_ptr<WebServer> Bind(int port, std::string& error);
    ~WebServer();

    int port() const { return port_; }
    // The routes, registered on every listening socket; then Start() and the guard.
    void Route(const std::function<void(httplib::Server&)>& routes);
    void Start(const RequestGuard& guard);
    void Stop();

  private:
    WebServer() = default;

    int port_ = 0;
    std::vector<std::unique_ptr<httplib::Server>> servers_;
    std::vector<std::thread> threads_;
};
