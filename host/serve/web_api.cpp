/*
 * Answers the page's requests: it serves the page, lists cards and files, delivers thumbnails, and
 * starts, follows and cancels imports. Handlers run on the server's threads; what needs the
 * library is handed to the worker, either waiting for the result (listing a card) or not (an
 * import). One job is kept at a time under jobsLock_, and history lookups share one handle under
 * lookupsLock_. Changes reach the page through event logs, each streamed from a position the
 * stream remembers.
 */
#include "host/serve/web_api.h"

#include <fmt/format.h>

#include "host/card/card_identity.h"
#include "host/card/destination_check.h"
#include "host/client/source_opening.h"
#include "host/client/utf16_text.h"
#include "host/console/output.h"
#include "host/import/destination_folder.h"
#include "host/metadata/layout_template.h"
#include "host/metadata/thumbnail.h"
#include "host/report/import_media.h"
#include "host/serve/web_assets.h"

namespace {

// The longest a stream sleeps before it writes something and looks whether the server is stopping.
constexpr auto kStreamWait = std::chrono::milliseconds(1000);
// About what a screen shows of a page of items at once.
constexpr std::size_t kScreenOfThumbs = 40;

void SendJson(httplib::Response& response, const nlohmann::json& body, int status = 200) {
    response.status = status;
    response.set_header("Cache-Control", "no-store");
    // Paths and names from a card may not be valid UTF-8, on which dump would throw by default;
    // such bytes are replaced instead.
    response.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                         "application/json");
}

void SendError(httplib::Response& response, int status, const std::string& message) {
    SendJson(response, {{"error", message}}, status);
}

// At most nine digits, so up to 999,999,999, which fits an unsigned long of any size; stoul
// therefore can't throw for range. Signs and spaces are refused, not skipped.
std::optional<std::size_t> ParseIndex(const std::string& text) {
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoul(text);
}

std::size_t NumberParam(const httplib::Request& request, const char* name, std::size_t fallback) {
    // A missing parameter reads as empty text and gets the fallback, as does a malformed one.
    return ParseIndex(request.get_param_value(name)).value_or(fallback);
}

// The message a check wrote to the output, for the page.
struct CapturedError {
    // Keeps the first error and ignores later ones. The callback of `out` holds this object's
    // address, so the object must stay where it was made and not be copied.
    std::string message;
    Output out{true, [this](const nlohmann::json& event) {
                   if (message.empty() && event.value("event", "") == "error")
                       message = event["message"].get<std::string>();
               }};
};

// DEST_DIR and the backups judged against the card and one another, then made. False with
// the reason, having made nothing when they were refused.
bool AcceptFolders(const VolumeInfo& volume, ImportOrder& order, std::string& message) {
    const ImportSettings& settings = order.settings;
    const auto card = PlaceOfCard(volume.mountPath);
    // A card whose place could not be found is passed as null.
    const DestinationVerdict verdict =
        CheckDestinations(settings.destination, settings.backups, card ? &*card : nullptr);
    // The comma stores the reason first and then yields false; the other checks here return the
    // same way.
    if (!verdict.refusal.empty())
        return message = verdict.refusal, false;
    std::vector<std::string> folders = settings.backups;
    // The destination goes first, so if it can't be made, no backup folder has been made either. A
    // later failure leaves the folders before it in place.
    folders.insert(folders.begin(), settings.destination);
    for (const auto& folder : folders) {
        CapturedError error;
        if (!CreateDestination(error.out, folder, false))
            return message = error.message, false;
    }
    // Carried along in the order, so that the job can report them ahead of the import's own
    // events.
    order.warnings = verdict.warnings;
    return true;
}

}  // namespace

// The references are kept, not copied; what they name must outlive this object and the worker's
// posted jobs.
WebApi::WebApi(PluginWorker& worker, ISourceManager& manager, CardCatalog& catalog,
               ThumbMaker& thumbs, ServeDefaults defaults)
    : worker_(worker),
      manager_(manager),
      catalog_(catalog),
      thumbs_(thumbs),
      defaults_(std::move(defaults)) {}

// Binds each address to its handler. Card ids are hex and import ids decimal, so an address in
// another form reaches no handler at all.
void WebApi::Register(httplib::Server& server) {
    server.Get("/", [this](const auto& request, auto& response) { Page(request, response); });
    server.Get("/page.css", [](const auto&, auto& response) {
        response.set_content(kWebPageCss, "text/css; charset=utf-8");
    });
    server.Get("/page.js", [](const auto&, auto& response) {
        response.set_content(kWebPageJs, "text/javascript; charset=utf-8");
    });
    // The defaults with which the page fills its form; "history" tells whether a history is kept.
    server.Get("/api/settings", [this](const auto&, auto& response) {
        SendJson(
            response,
            {{"destination", defaults_.settings.destination},
             {"deleteAfter", defaults_.settings.deleteAfter},
             {"layout", defaults_.layout},
             {"backups", defaults_.settings.backups},
             {"layoutFields", LayoutTemplate::FieldList()},
             {"features",
              {{"layout", true}, {"backup", true}, {"history", defaults_.history != nullptr}}}});
    });
    server.Get("/api/cards", [this](const auto&, auto& response) {
        SendJson(response, CardsJson(catalog_.Cards()));
    });
    server.Get("/api/cards/events", [this](const auto&, auto& response) { CardEvents(response); });
    // The pattern has to match the whole path, so the thumbnail addresses beneath it don't end up
    // here.
    server.Get(R"(/api/cards/([0-9a-f]+)/items)",
               [this](const auto& request, auto& response) { Items(request, response); });
    server.Get(R"(/api/cards/([0-9a-f]+)/items/([0-9]+)/thumb)",
               [this](const auto& request, auto& response) { Thumb(request, response); });
    // A POST because it changes something: the guard checks the origin for methods other than GET
    // and HEAD.
    server.Post("/api/imports",
                [this](const auto& request, auto& response) { StartImport(request, response); });
    server.Get(R"(/api/imports/([0-9]+)/events)",
               [this](const auto& request, auto& response) { ImportEvents(request, response); });
    server.Post(R"(/api/imports/([0-9]+)/cancel)",
                [this](const auto& request, auto& response) { CancelImport(request, response); });
}

// Calls the library directly, so it belongs on the library's thread. A failed scan leaves the
// known cards as they are, rather than showing them all as removed.
void WebApi::RefreshCards() {
    const VolumeScan scan = ScanVolumes(manager_);
    if (scan.result != FX_OK)
        return;
    // The event says only that something changed; the page fetches the cards anew.
    if (catalog_.SetCards(scan.volumes))
        cardEvents_.Append({{"event", "cards"}});
}

void WebApi::Page(const httplib::Request& request, httplib::Response& response) {
    // The token leaves the address bar (and the history) once it sits in the cookie.
    if (request.has_param("token")) {
        // 303 makes the browser follow with a GET for "/" without the token, which gets past the
        // guard only if the cookie was stored with this answer.
        response.set_redirect("/", 303);
        return;
    }
    response.set_header("Cache-Control", "no-store");
    response.set_content(kWebIndexHtml, "text/html; charset=utf-8");
}

std::shared_ptr<const CardFiles> WebApi::FilesOf(const CardEntry& card) {
    if (auto files = catalog_.Files(card.id))
        return files;
    // Listed on the library's thread; during an import this waits for it.
    const bool listed = worker_.Call([&] {
        // The catalog names the volume already: no new scan of them.
        OpenSource open{card.volume, {}};
        // Success alone isn't enough: the source must also be there.
        if (manager_.CreateSource(Units(open.volume.identifier), open.source.out()) != FX_OK ||
            !open.source)
            return false;
        CapturedError error;
        auto listing = ListOpenSource(error.out, open, ItemKinds::Files);
        if (!listing)
            return false;
        // Stored on the library's thread before Call returns, so the waiting web thread finds it
        // in the catalog.
        catalog_.SetFiles(card.id, *listing, open.volume.mountPath, defaults_.settings.formats,
                          defaults_.settings.companions);
        return true;
    });
    // Can still be null if an import's end dropped the list in between; callers treat that like a
    // failed listing.
    return listed ? catalog_.Files(card.id) : nullptr;
}

void WebApi::Items(const httplib::Request& request, httplib::Response& response) {
    const auto card = catalog_.Card(request.matches[1]);
    if (!card)
        return SendError(response, 404, "no such card: it may have been removed");
    // Holding the shared pointer keeps this list alive and unchanged while the page is built, even
    // if the catalog drops it.
    const auto files = FilesOf(*card);
    if (!files)
        return SendError(response, 503, "the card's files could not be listed");
    // Asked only for the files of this page: a card of 100,000 files is not looked up whole.
    const CardIdentity identity = IdentifyCard(card->volume);
    const std::size_t offset = NumberParam(request, "offset", 0);
    // The page asks next for the thumbnails it shows first: they are made while the dates
    // are read.
    std::vector<ThumbRequest> next;
    // Counts thumbnails, not files: with 10 videos among them, the first 50 files give the 40
    // requests. An offset past the end gives none.
    for (std::size_t index = offset; index < files->size() && next.size() < kScreenOfThumbs;
         ++index) {
        const CardFileEntry& file = (*files)[index];
        // The key is made from the same three values as in Thumb, so the page's later request
        // finds what was prepared here.
        if (file.type != "video")
            next.push_back({ThumbCache::Key(file.path, file.size, file.modified), file.path});
    }
    thumbs_.Prefetch(next);
    // One history handle serves all web threads, so the lock is held while the page is built and
    // its lookups run. Listing and prefetching happen before it is taken.
    std::lock_guard guard(lookupsLock_);
    SendJson(response, FilesPageJson(card->id, *files, offset, NumberParam(request, "limit", 200),
                                     [&](const CardFileEntry& file) {
                                         // Without a history every file counts as not imported.
                                         return defaults_.lookups != nullptr &&
                                                !defaults_.lookups
                                                     ->Find(identity, file.relative, file.size,
                                                            file.modified)
                                                     .empty();
                                     }));
}

void WebApi::Thumb(const httplib::Request& request, httplib::Response& response) {
    const auto card = catalog_.Card(request.matches[1]);
    // Uses only a list that is already there. Listing the card here could leave every thumbnail
    // request waiting for a running import.
    const auto files = card ? catalog_.Files(card->id) : nullptr;
    const auto index = ParseIndex(request.matches[2]);
    if (!files || !index || *index >= files->size())
        return SendError(response, 404, "no such file");
    const CardFileEntry& file = (*files)[*index];
    const std::string key = ThumbCache::Key(file.path, file.size, file.modified);
    // The key names the very file the page listed; anything else is a stale address.
    if (request.get_param_value("key") != key)
        return SendError(response, 404, "the file changed since the page listed it");
    // Empty when there is no thumbnail to show; the placeholder then takes its place, so the page
    // gets an image either way.
    const std::string thumbnail = thumbs_.Get({key, file.path});
    // A day in the browser's cache is fine, as a changed file has another key and so another
    // address. "private" keeps shared caches from storing it.
    response.set_header("Cache-Control", "private, max-age=86400");
    if (thumbnail.empty()) {
        response.set_content(PlaceholderSvg(), "image/svg+xml");
        return;
    }
    response.set_content(thumbnail, "image/jpeg");
}

// The page's layout template, or the card's own folders when it gives none.
bool WebApi::ChooseLayout(const nlohmann::json& body, const VolumeInfo& volume,
                          ImportSettings& settings, std::string& message) const {
    // Only a missing layout falls back to the default. An empty text sent by the page is a choice
    // of its own: the card's folders, even where the default is a template.
    const auto given = body.value("layout", nlohmann::json(defaults_.layout));
    if (!given.is_string())
        return message = "the layout must be a text", false;
    const std::string text = given.get<std::string>();
    if (text.empty()) {
        settings.layout = CardFolderLayout();
        return true;
    }
    std::string error;
    auto parsed = LayoutTemplate::Parse(text, error);
    if (!parsed)
        return message = "bad layout: " + error, false;
    settings.layout = TemplateLayout(std::move(*parsed), volume.name, defaults_.job);
    return true;
}

// Backup folders as full paths; made only once the whole order is accepted.
bool WebApi::ChooseBackups(const nlohmann::json& body, ImportSettings& settings,
                           std::string& message) const {
    // No list keeps the default backups, while an empty list means no backups at all.
    if (!body.contains("backups"))
        return true;
    const auto& given = body["backups"];
    if (!given.is_array())
        return message = "backups must be a list of folders", false;
    settings.backups.clear();
    for (const auto& folder : given) {
        // A relative path would depend on the folder the server was started in, which the page
        // doesn't show.
        if (!folder.is_string() || !folder.get<std::string>().starts_with('/'))
            return message = "give each backup folder as a full path, starting with /", false;
        CapturedError error;
        const auto resolved = ResolveDestination(error.out, folder.get<std::string>());
        if (!resolved)
            return message = error.message, false;
        settings.backups.push_back(*resolved);
    }
    return true;
}

// Checks everything that needs no folder before it touches the disk for one: the body, the card,
// the files, the layout, the paths. Then, under jobsLock_, it makes the folders and hands the job
// to the worker. The answer doesn't wait for the import.
void WebApi::StartImport(const httplib::Request& request, httplib::Response& response) {
    // With exceptions off, broken JSON gives a discarded value, which is not an object and so
    // fails the next test.
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    // A missing member reads as null and fails its type test instead of throwing.
    if (!body.is_object() || !body.value("card", nlohmann::json()).is_string() ||
        !body.value("paths", nlohmann::json()).is_array() ||
        !body.value("destination", nlohmann::json()).is_string())
        return SendError(response, 400, "expected {\"card\", \"paths\", \"destination\"}");
    const auto card = catalog_.Card(body["card"].get<std::string>());
    if (!card)
        return SendError(response, 404, "no such card: it may have been removed");
    const auto files = FilesOf(*card);
    if (!files)
        return SendError(response, 503, "the card's files could not be listed");
    // Begins as a copy of the defaults, so what the page doesn't send keeps its configured value.
    ImportOrder order{card->id, card->volume.mountPath, 0, defaults_.settings};
    std::string message;
    // Here the default isn't used: files are deleted from the card only if this very request asks
    // for it.
    order.settings.deleteAfter = body.value("deleteAfter", false);
    for (const auto& path : body["paths"]) {
        // The path must equal one the catalog listed for this card, so a request can't name any
        // other file on the machine.
        const auto found = std::find_if(files->begin(), files->end(), [&](const CardFileEntry& f) {
            return path.is_string() && f.path == path.get<std::string>();
        });
        if (found == files->end())
            return SendError(response, 400,
                             fmt::format("not a file of this card: {}", path.dump()));
        // A path sent twice is inserted once, and its size is counted once, so the progress bar's
        // total stays right.
        if (order.settings.only.insert(found->path).second)
            order.bytes += found->size;
    }
    // An empty selection is refused, as the order promises the engine at least one chosen path.
    if (order.settings.only.empty())
        return SendError(response, 400, "choose at least one file");
    // The backups aren't looked at when the layout is refused, so the message belongs to the first
    // failure.
    if (!ChooseLayout(body, card->volume, order.settings, message) ||
        !ChooseBackups(body, order.settings, message))
        return SendError(response, 400, message);
    const std::string folder = body["destination"].get<std::string>();
    if (!folder.starts_with('/'))
        return SendError(response, 400, "give the destination as a full path, starting with /");
    CapturedError error;
    const auto destination = ResolveDestination(error.out, folder);
    if (!destination)
        return SendError(response, 400, error.message);
    order.settings.destination = *destination;

    // Held until the job is in place: a second order is refused before it makes anything.
    std::lock_guard guard(jobsLock_);
    // A finished job is simply replaced below; until then its log can still be read.
    if (job_ && !job_->finished())
        return SendError(response, 409, "an import is already running");
    if (!AcceptFolders(card->volume, order, message))
        return SendError(response, 400, message);
    // Ids count 1, 2, 3 under jobsLock_. The order has been moved into the job, so later code must
    // read it from there.
    auto job = std::make_shared<ImportJob>(std::to_string(++jobCount_), std::move(order));
    job_ = job;
    // Posted, not called: this thread goes on at once. The captured pointer keeps the job alive
    // until it has run.
    worker_.Post([this, job] {
        job->Run(manager_, defaults_.history);
        // Files may have left the card; list it again when next asked.
        catalog_.ForgetFiles(job->order().cardId);
    });
    // 202 says accepted, not done; the result comes as the "end" event on the address given here.
    SendJson(response,
             {{"id", job->id()}, {"events", fmt::format("/api/imports/{}/events", job->id())}},
             202);
}

std::shared_ptr<ImportJob> WebApi::Job(const std::string& id) {
    std::lock_guard guard(jobsLock_);
    // Only the latest job is known, so the id of an earlier one is answered like one that never
    // existed.
    return job_ && job_->id() == id ? job_ : nullptr;
}

void WebApi::ImportEvents(const httplib::Request& request, httplib::Response& response) {
    auto job = Job(request.matches[1]);
    if (!job)
        return SendError(response, 404, "no such import");
    // The stream holds the job, so its log outlives a newer import.
    Stream(response, std::shared_ptr<EventLog>(job, &job->events()), 0);
}

void WebApi::CancelImport(const httplib::Request& request, httplib::Response& response) {
    auto job = Job(request.matches[1]);
    if (!job)
        return SendError(response, 404, "no such import");
    // Sets a flag the engine asks for through stopRequested, so the import may still be running
    // when this returns. For a finished job nothing changes, and the answer says false.
    job->Cancel();
    SendJson(response, {{"cancelling", !job->finished()}}, 202);
}

// Starts at the present end of the log, so the page hears of later changes only and takes the
// current cards from /api/cards.
void WebApi::CardEvents(httplib::Response& response) {
    // Not owned by the stream: the log lives as long as the server.
    Stream(response, std::shared_ptr<EventLog>(std::shared_ptr<void>(), &cardEvents_),
           cardEvents_.size());
}

void WebApi::Stream(httplib::Response& response, std::shared_ptr<EventLog> log, std::size_t from) {
    response.set_header("Cache-Control", "no-store");
    // The provider is called again and again after this function has returned, so the read
    // position lives on the heap and is shared with it.
    auto next = std::make_shared<std::size_t>(from);
    response.set_chunked_content_provider(
        "text/event-stream", [this, log, next](std::size_t, httplib::DataSink& sink) {
            // Blocks this server thread until an event comes or the wait is over; each open stream
            // holds its own thread.
            const EventLog::Batch batch = log->WaitFrom(*next, kStreamWait);
            std::string text;
            // One server-sent event is a "data:" line followed by an empty line. The JSON was
            // written without indentation and escapes line breaks, so it stays on one line.
            for (const auto& event : batch.events) text += "data: " + event + "\n\n";
            // A comment line now and then finds out whether the page is still there.
            if (text.empty())
                text = ": waiting\n\n";
            // A failed write means the page has gone; returning false ends the stream.
            if (!sink.write(text.data(), text.size()))
                return false;
            // Looked at after the write, so the last events, "end" among them, go out before the
            // stream finishes. The card log isn't closed here, so its streams end through
            // stopping_.
            if (batch.closed || stopping_)
                sink.done();
            return true;
        });
}
