/*
 * Judges a request in a fixed order: the Host header, then the token from query or cookie, then,
 * for methods that may change something, where it was sent from. The first test that fails gives
 * the verdict. Checking reads only what the constructor stored, so several threads may check at
 * once.
 */
#include "host/serve/request_guard.h"

#include <fmt/format.h>

#include <array>

#include "host/serve/serve_token.h"

namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Unknown methods count as changing. A GET passes without the origin test, so GET handlers must
// not change anything.
bool ChangesState(std::string_view method) {
    return method != "GET" && method != "HEAD";
}

}  // namespace

RequestGuard::RequestGuard(std::string token, int port)
    : token_(std::move(token)), port_(port), cookieName_(fmt::format("fxhost_{}", port)) {}

// HttpOnly keeps scripts from reading the cookie, and SameSite=Strict keeps the browser from
// sending it with requests started by other sites. Without an expiry it is a session cookie.
std::string RequestGuard::SetCookieHeader() const {
    return fmt::format("{}={}; Path=/; HttpOnly; SameSite=Strict", cookieName_, token_);
}

bool RequestGuard::HostAllowed(std::string_view host) const {
    // Only the literal addresses: any name, even "localhost", could be someone's domain
    // resolving to 127.0.0.1 in a rebinding attack.
    const std::array<std::string, 2> allowed = {fmt::format("127.0.0.1:{}", port_),
                                                fmt::format("[::1]:{}", port_)};
    for (const auto& form : allowed)
        if (host == form)
            return true;
    return false;
}

bool RequestGuard::OriginAllowed(std::string_view origin) const {
    return origin.starts_with("http://") && HostAllowed(origin.substr(7));
}

GuardVerdict RequestGuard::Check(const GuardedRequest& request) const {
    if (!HostAllowed(request.host))
        return GuardVerdict::WrongHost;
    const bool inQuery = !request.queryToken.empty() && TokensEqual(request.queryToken, token_);
    // An absent cookie reads as empty text, which differs from the token in length and so doesn't
    // match.
    const bool inCookie = TokensEqual(CookieValue(request.cookieHeader, cookieName_), token_);
    if (!inQuery && !inCookie)
        return GuardVerdict::NoToken;
    if (ChangesState(request.method)) {
        // Browsers send Origin with every such request; Sec-Fetch-Site, where sent, must agree.
        if (!OriginAllowed(request.origin))
            return GuardVerdict::CrossOrigin;
        if (!request.fetchSite.empty() && request.fetchSite != "same-origin")
            return GuardVerdict::CrossOrigin;
    }
    // The cookie is set just when the request didn't already bring a valid one.
    return inQuery && !inCookie ? GuardVerdict::AllowAndSetCookie : GuardVerdict::Allow;
}

// The result points into `header` and lives no longer than it. If a name occurs twice, the first
// one wins.
std::string_view CookieValue(std::string_view header, std::string_view name) {
    while (!header.empty()) {
        const std::size_t end = header.find(';');
        const std::string_view pair = Trim(header.substr(0, end));
        // Split at the first equals sign, so a value may contain more of them: "a=b=c" gives name
        // "a" and value "b=c".
        const std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos && Trim(pair.substr(0, equals)) == name)
            return Trim(pair.substr(equals + 1));
        if (end == std::string_view::npos)
            break;
        header.remove_prefix(end + 1);
    }
    return {};
}
