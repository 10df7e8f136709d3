/*
 * Runs the local web server until Ctrl-C. It makes the token, binds the port, opens the history
 * and wires the API to the server; then the calling thread becomes the worker on which the
 * library's calls run, while web threads answer requests and hand such work over. The steps that
 * end the command on failure come before the address is announced, and the routes are registered
 * before the server starts.
 */
#include <fmt/format.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "host/cli/commands.h"
#include "host/cli/mount_watch.h"
#include "host/client/plugin_worker.h"
#include "host/client/source_opening.h"
#include "host/console/interrupt.h"
#include "host/metadata/thumb_cache.h"
#include "host/metadata/thumb_maker.h"
#include "host/metadata/thumbnail.h"
#include "host/serve/card_catalog.h"
#include "host/serve/request_guard.h"
#include "host/serve/serve_token.h"
#include "host/serve/web_api.h"
#include "host/serve/web_server.h"

extern char** environ;

namespace {

// 256 shifted by 20 bits is 268,435,456 bytes, or 256 MiB.
constexpr uint64_t kThumbCacheBytes = 256ull << 20;
constexpr auto kCardPollPeriod = std::chrono::seconds(2);

// xdg-open gets the address as its one argument; no shell ever reads it.
void OpenInBrowser(Output& out, const std::string& url) {
    // The argument array wants writable char pointers, so the name sits in a string of its own.
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t child = 0;
    // Returns an error number rather than setting errno, and searches PATH for the program.
    if (posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        out.Error("cannot run xdg-open", "Open the address above in a browser yourself.");
        return;
    }
    // An ended child stays a zombie until someone waits for it, here possibly as long as the
    // server runs. A detached thread waits, so startup isn't held up by the browser.
    std::thread([child] { waitpid(child, nullptr, 0); }).detach();
}

}  // namespace

int RunServe(HostContext& host, const HostOptions& options) {
    const auto token = NewToken();
    if (!token) {
        host.out.Error("the system gave no random numbers for the page's token");
        return kExitFailed;
    }
    std::string error;
    // Bound this early because the guard needs the actual port for the allowed hosts and the
    // cookie name, and with a free port it is known only afterwards.
    auto web = WebServer::Bind(options.port, error);
    if (!web) {
        host.out.Error(error, "Choose another port with --port N, or leave it out for a free one.");
        return kExitFailed;
    }
    InitThumbnails();
    const RequestGuard guard(*token, web->port());
    CardCatalog catalog;
    ThumbCache thumbCache(DefaultThumbFolder(), kThumbCacheBytes);
    ThumbMaker thumbs(thumbCache, ThumbThreads());
    PluginWorker worker;
    bool historyOpened = true;
    // A null history is allowed and means going on without one; failure is told by historyOpened
    // alone.
    const auto history = OpenHistory(host.out, options, historyOpened);
    if (!historyOpened)
        return kExitFailed;
    // A second handle for the web threads' lookups, so they don't share the one a running import
    // uses on the library's thread.
    const auto lookups = history ? OpenHistory(host.out, options, historyOpened) : nullptr;
    if (!historyOpened)
        return kExitFailed;
    // Raw pointers: both histories stay owned by this function and outlive the server, which is
    // stopped before it returns.
    ServeDefaults defaults{ImportSettingsFrom(options, host), history.get(), lookups.get(),
                           options.layout.value_or(""), options.job};
    // An empty destination stays empty, where making it absolute would turn it into the current
    // folder.
    if (!defaults.settings.destination.empty()) {
        std::error_code ignored;
        defaults.settings.destination =
            std::filesystem::absolute(defaults.settings.destination, ignored).lexically_normal();
    }
    WebApi api(worker, host.manager, catalog, thumbs, std::move(defaults));
    // May be called directly, as this is the library's thread and the worker isn't running yet.
    // The first page then finds its cards.
    api.RefreshCards();
    web->Route([&api](httplib::Server& server) { api.Register(server); });
    web->Start(guard);

    // Before the address is out: whoever reads it may stop the server at once.
    WatchForInterrupt();
    const std::string url = fmt::format("http://127.0.0.1:{}/?token={}", web->port(), *token);
    host.out.Event(fmt::format("Serving the import page at\n  {}\nOpen it in a browser on this "
                               "computer. Ctrl-C stops.",
                               url),
                   {{"event", "serving"}, {"url", url}, {"port", web->port()}});
    if (options.openBrowser)
        OpenInBrowser(host.out, url);

    // The library's calls all run here, on the thread that loaded it. Cards come and go: the
    // mount table's watch says when, else the volumes are read again now and then.
    std::string watchError;
    const auto watch = MountWatch::Open(watchError);
    auto polled = std::chrono::steady_clock::now();
    worker.Run(std::chrono::milliseconds(200), [&] {
        if (InterruptRequested()) {
            worker.Stop();
            return;
        }
        pollfd changed{watch ? watch->fd() : -1, POLLIN, 0};
        // A timeout of zero only looks and doesn't wait, so calls handed to the worker aren't held
        // up here.
        if (watch && poll(&changed, 1, 0) > 0) {
            // Drained before the scan: a mount that changes during the scan makes the descriptor
            // ready again and brings another one.
            watch->Drain();
            api.RefreshCards();
        } else if (!watch && std::chrono::steady_clock::now() - polled >= kCardPollPeriod) {
            api.RefreshCards();
            // Taken after the scan, so a slow scan doesn't eat into the pause before the next.
            polled = std::chrono::steady_clock::now();
        }
    });
    api.Stop();
    web->Stop();
    host.out.Event("Stopped.", {{"event", "stopped"}});
    return kExitOk;
}
