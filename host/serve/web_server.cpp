#include "host/serve/web_server.h"

#include <fmt/format.h>

namespace {

constexpr std::size_t kKeepAliveRequests = 1000;

// The library's default asks for SO_REUSEPORT, which lets a second server share the port and
// take half of the browser's connections; only a restarted server may reuse it.
void ReuseAddressOnly(socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

std::unique_ptr<httplib::Server> NewServer() {
    auto server = std::make_unique<httplib::Server>();
    server->set_socket_options(ReuseAddressOnly);
    // Small answers (thumbnails, events) go out at once rather than waiting on Nagle.
    server->set_tcp_nodelay(true);
    // A page asks for dozens of thumbnails at once over a few connections: keep them open.
    server->set_keep_alive_max_count(kKeepAliveRequests);
    return server;
}

const char* RefusalText(GuardVerdict verdict) {
    switch (verdict) {
        case GuardVerdict::WrongHost:
            return "refused: address the server as 127.0.0.1 or [::1] with its port\n";
        case GuardVerdict::NoToken:
            return "refused: open the address fxhost serve printed, with its token\n";
        case GuardVerdict::CrossOrigin:
            return "refused: changes are taken only from the page itself\n";
        case GuardVerdict::Allow:
        case GuardVerdict::AllowAndSetCookie:
            break;
    }
    return "";
}

}  // namespace

std::unique_ptr<WebServer> WebServer::Bind(int port, std::string& error) {
    std::unique_ptr<WebServer> web(new WebServer());
    auto v4 = NewServer();
    if (port == 0) {
        port = v4->bind_to_any_port("127.0.0.1");
        if (port < 0) {
            error = "cannot listen on 127.0.0.1";
            return nullptr;
        }
    } else if (!v4->bind_to_port("127.0.0.1", port)) {
        error = fmt::format("cannot listen on 127.0.0.1:{}; is the port in use?", port);
        return nullptr;
    }
    web->port_ = port;
    web->servers_.push_back(std::move(v4));
    // IPv6 may be switched off; the IPv4 address alone serves then.
    auto v6 = NewServer();
    if (v6->bind_to_port("::1", port))
        web->servers_.push_back(std::move(v6));
    return web;
}

WebServer::~WebServer() {
    Stop();
}

void WebServer::Route(const std::function<void(httplib::Server&)>& routes) {
    for (auto& server : servers_) routes(*server);
}

void WebServer::Start(const RequestGuard& guard) {
    for (auto& server : servers_) {
        server->set_pre_routing_handler([&guard](const httplib::Request& request,
                                                 httplib::Response& response) {
            const GuardVerdict verdict = guard.Check(
                {request.method, request.get_header_value("Host"), request.get_param_value("token"),
                 request.get_header_value("Cookie"), request.get_header_value("Origin"),
                 request.get_header_value("Sec-Fetch-Site")});
            if (verdict == GuardVerdict::AllowAndSetCookie) {
                response.set_header("Set-Cookie", guard.SetCookieHeader());
                return httplib::Server::HandlerResponse::Unhandled;
            }
            if (verdict == GuardVerdict::Allow)
                return httplib::Server::HandlerResponse::Unhandled;
            response.status = 403;
            response.set_content(RefusalText(verdict), "text/plain; charset=utf-8");
            return httplib::Server::HandlerResponse::Handled;
        });
        server->set_post_routing_handler([](const httplib::Request&, httplib::Response& response) {
            // Nothing of the page may be framed, sniffed or fetched from elsewhere.
            response.set_header("X-Content-Type-Options", "nosniff");
            response.set_header("X-Frame-Options", "DENY");
            response.set_header("Referrer-Policy", "no-referrer");
            // Nor embedded: another site's page on the same loopback address could otherwise
            // show the card's thumbnails in its own <img>, the cookie being same-site there.
            response.set_header("Cross-Origin-Resource-Policy", "same-origin");
            response.set_header("Content-Security-Policy",
                                "default-src 'self'; img-src 'self' data:; "
                                "frame-ancestors 'none'; base-uri 'none'; form-action 'self'");
        });
        httplib::Server* raw = server.get();
        threads_.emplace_back([raw] { raw->listen_after_bind(); });
    }
}

void WebServer::Stop() {
    for (auto& server : servers_) server->stop();
    for (auto& thread : threads_)
        if (thread.joinable())
            thread.join();
    threads_.clear();
}
