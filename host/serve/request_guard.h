// Which requests `fxhost serve` answers at all: those addressed to its loopback address and
// port (a page whose own name resolves to 127.0.0.1 is refused: DNS rebinding), carrying the
// token, and, when they would change something, sent by the page itself.
#pragma once

#include <string>
#include <string_view>

struct GuardedRequest {
    std::string_view method;
    std::string_view host;          // the Host header
    std::string_view queryToken;    // ?token=..., empty when absent
    std::string_view cookieHeader;  // the Cookie header
    std::string_view origin;        // the Origin header, empty when absent
    std::string_view fetchSite;     // the Sec-Fetch-Site header, empty when absent
};

enum class GuardVerdict {
    Allow,
    AllowAndSetCookie,  // the token came in the query: hand it over as a cookie
    WrongHost,
    NoToken,
    CrossOrigin,
};

class RequestGuard {
  public:
    RequestGuard(std::string token, int port);

    GuardVerdict Check(const GuardedRequest& request) const;

    const std::string& token() const { return token_; }
    // The cookie's name carries the port, so two servers on one machine keep theirs apart.
    const std::string& cookieName() const { return cookieName_; }
    std::string SetCookieHeader() const;

  private:
    bool HostAllowed(std::string_view host) const;
    bool OriginAllowed(std::string_view origin) const;

    std::string token_;
    int port_;
    std::string cookieName_;
};

// The value of cookie `name` in a Cookie header; empty when it is absent.
std::string_view CookieValue(std::string_view header, std::string_view name);
