// The built `fxhost serve` over HTTP, as the page and as other pages would reach it.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <signal.h>
#include <string.h>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "tests/host/fxhost_runner.h"
#include "tests/serve/photo_card.h"
#include "tests/serve/serve_process.h"
#include "tests/support/path_watch.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Both the capture and the modification times rise with the number, so newest first means 0003,
// 0002, 0001.
const std::vector<PhotoRecipe> kPhotos = {
    {"DCIM/100TEST/IMG_0001.JPG", "2024:06:14 09:12:00", 640, 1718356320},
    {"DCIM/100TEST/IMG_0002.JPG", "2024:06:14 09:15:30", 640, 1718356530},
    {"DCIM/100TEST/IMG_0003.JPG", "2024:06:15 18:40:05", 640, 1718469605},
};

std::string ReadText(const fs::path& path) {
    // A file that cannot be opened reads as empty text, so a comparison with the expected contents
    // fails instead of throwing.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A running server over a card of kPhotos plus some extra files, with an empty destination and a
// client for it. The helpers play the page's part: they send its cookie and headers, fetch its
// lists and read its event streams. Each test starts by checking that the port is not 0, since
// nothing else can work without a server.
class ServeTest : public ::testing::Test {
  protected:
    // The default extra file begins like a JPEG but holds no image. It keeps the time it was
    // written, so it counts as the newest file on the card.
    ServeTest() : ServeTest({{"DCIM/100TEST/IMG_0009.JPG", "\xff\xd8\xff\xe1 garbage"}}) {}
    explicit ServeTest(const std::vector<std::pair<std::string, std::string>>& extraFiles)
        : card_(WritePhotoCard(work_.path(), kPhotos, extraFiles)),
          dest_(work_.MakeDir("dest")),
          serve_({dest_.string()}, card_.systemRoot, work_.path() / "cache"),
          client_("127.0.0.1", serve_.port()) {
        // Twenty seconds without data end a read, so a server that falls silent fails the test
        // rather than hanging it.
        client_.set_read_timeout(20, 0);
    }

    std::string Origin() const { return "http://127.0.0.1:" + std::to_string(serve_.port()); }
    httplib::Headers Cookie() const {
        // Browsers do not keep cookies apart by port, so the port is part of the name: a server on
        // 8080 reads "fxhost_8080".
        return {{"Cookie", "fxhost_" + std::to_string(serve_.port()) + "=" + serve_.token()}};
    }
    httplib::Headers PageHeaders() const {
        // What a browser adds to the page's own POST. The cookie alone is not enough there: a POST
        // without Origin is answered with 403.
        auto headers = Cookie();
        headers.emplace("Origin", Origin());
        headers.emplace("Sec-Fetch-Site", "same-origin");
        return headers;
    }
    nlohmann::json GetJson(const std::string& path) {
        auto response = client_.Get(path.c_str(), Cookie());
        if (!response || response->status != 200) {
            // The -1 stands for no HTTP answer at all, as against an answer with the wrong status.
            // The caller then gets a null value.
            ADD_FAILURE() << path << ": " << (response ? response->status : -1);
            return {};
        }
        return nlohmann::json::parse(response->body);
    }
    nlohmann::json Items() {
        // The card's id comes from the first list and leads to the second. The reply's "card" and
        // each item's "path" are what the tests put into their orders.
        const auto cards = GetJson("/api/cards")["cards"];
        EXPECT_EQ(cards.size(), 1u) << cards;
        return GetJson("/api/cards/" + cards[0]["id"].get<std::string>() + "/items");
    }
    // Makes `change` once the page's card stream is taken (its headers came: the server counts
    // events from then on), and returns what the stream said up to its "cards" event.
    std::string CardsEventAfter(const std::function<void()>& change) {
        std::string events;
        // The listener fulfils this when the stream's headers arrive, and the test waits for it
        // before making the change. Otherwise the change could come before the server counts
        // events for this stream, and its event would be missed.
        std::promise<void> subscribed;
        std::once_flag once;
        // Called from the header callback and again after Get returns. Setting a promise twice
        // throws, so only the first call gets through.
        const auto tell = [&] { std::call_once(once, [&] { subscribed.set_value(); }); };
        // A client of its own, since this Get blocks for as long as the stream is followed and
        // client_ stays free for the test.
        httplib::Client stream("127.0.0.1", serve_.port());
        stream.set_read_timeout(20, 0);
        std::thread listener([&] {
            stream.Get(
                "/api/cards/events", Cookie(),
                [&](const httplib::Response&) {
                    tell();
                    return true;
                },
                [&](const char* data, std::size_t size) {
                    events.append(data, size);
                    // Returning false ends the Get. All the text so far is searched, not just this
                    // piece, because the event may arrive split over two pieces.
                    return events.find("\"cards\"") == std::string::npos;
                });
            tell();  // a stream refused or broken still lets the test go on, and fail
        });
        subscribed.get_future().wait();
        change();
        // `events` is written by the listener without a lock, so it may only be read once the
        // thread has ended.
        listener.join();
        return events;
    }
    // The import's events up to its "end".
    std::vector<nlohmann::json> Events(const std::string& path) {
        std::string text;
        // Reading on to the end event also means the import is over when this returns, so callers
        // may look at the destination straight away.
        client_.Get(path.c_str(), Cookie(), [&](const char* data, std::size_t size) {
            text.append(data, size);
            return text.find("\"event\":\"end\"") == std::string::npos;
        });
        std::vector<nlohmann::json> events;
        std::istringstream lines(text);
        // Lines without the "data: " prefix, such as the blank ones between events, are passed
        // over; substr(6) cuts off the prefix. A stream that brought nothing gives an empty
        // vector, so callers check for that before they use front() or back().
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("data: "))
                events.push_back(nlohmann::json::parse(line.substr(6)));
        return events;
    }

    // The order matters. Each member is built from the ones above it, and destruction runs the
    // other way: the client goes first, then the server, and the folder they worked in last.
    TempDir work_;
    PhotoCard card_;
    fs::path dest_;
    ServeProcess serve_;
    httplib::Client client_;
};

// Sends a table of requests that each differ from a proper one in some respect and compares the
// status. The rows about the host and the origin carry the right cookie, so their 403 cannot come
// from a missing token.
TEST_F(ServeTest, RefusesEveryRequestWithoutTokenRightHostOrThePagesOwnOrigin) {
    ASSERT_NE(serve_.port(), 0);
    const std::string port = std::to_string(serve_.port());
    auto cookie = Cookie();
    auto withHost = [&](const std::string& host) {
        auto headers = cookie;
        headers.emplace("Host", host);
        return headers;
    };
    auto fromOrigin = [&](const std::string& origin, const std::string& site) {
        auto headers = cookie;
        headers.emplace("Origin", origin);
        if (!site.empty())
            headers.emplace("Sec-Fetch-Site", site);
        return headers;
    };
    // An order without files gets 400 once it is let in, as a later test shows, so the 403
    // expected here comes from an earlier check.
    const std::string body = R"({"card":"x","paths":[],"destination":"/tmp"})";
    struct Case {
        const char* what;
        std::string method, path;
        httplib::Headers headers;
        int status;
    };
    // "localhost" is refused although it names the same machine: only the literal address is
    // accepted. The POST to no route expects 403 and not 404, so the origin is checked before the
    // route is looked up. The last two rows must succeed, which shows that the server does not
    // simply refuse everything.
    const Case cases[] = {
        {"page without token", "GET", "/", {}, 403},
        {"API without token", "GET", "/api/cards", {}, 403},
        {"thumbnail without token", "GET", "/api/cards/00/items/0/thumb", {}, 403},
        {"wrong token", "GET", "/?token=00112233445566778899aabbccddeeff", {}, 403},
        {"rebound host name", "GET", "/api/cards", withHost("attacker.example:" + port), 403},
        {"localhost", "GET", "/api/cards", withHost("localhost:" + port), 403},
        {"cross-origin POST", "POST", "/api/imports",
         fromOrigin("http://attacker.example", "cross-site"), 403},
        {"cross-origin POST to no route", "POST", "/nowhere",
         fromOrigin("http://attacker.example", "cross-site"), 403},
        {"POST without Origin", "POST", "/api/imports", cookie, 403},
        {"POST with another port's origin", "POST", "/api/imports",
         fromOrigin("http://127.0.0.1:1", "same-site"), 403},
        {"page with cookie", "GET", "/", cookie, 200},
        {"IPv4 literal host", "GET", "/api/cards", withHost("127.0.0.1:" + port), 200},
    };
    for (const auto& c : cases) {
        auto response = c.method == "GET"
                            ? client_.Get(c.path.c_str(), c.headers)
                            : client_.Post(c.path.c_str(), c.headers, body, "application/json");
        // The result is empty when no HTTP answer came, and reading a status from it would then be
        // invalid.
        ASSERT_TRUE(response) << c.what;
        EXPECT_EQ(response->status, c.status) << c.what;
    }
    EXPECT_TRUE(fs::is_empty(dest_));

    // The address's token is handed over as a strict cookie and leaves the address bar.
    auto first = client_.Get(("/?token=" + serve_.token()).c_str());
    ASSERT_TRUE(first);
    // The client does not follow redirects unless told to, so the 303 itself is seen here, with
    // its cookie and its target.
    EXPECT_EQ(first->status, 303);
    EXPECT_EQ(first->get_header_value("Location"), "/");
    EXPECT_EQ(first->get_header_value("Set-Cookie"),
              "fxhost_" + port + "=" + serve_.token() + "; Path=/; HttpOnly; SameSite=Strict");
}

// Every listening socket on the port, from the kernel's tables: "0100007F" and the IPv6 loopback.
std::set<std::string> ListeningAddresses(int port) {
    std::set<std::string> addresses;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        // The first line of each table holds the column titles. A table that does not exist, as
        // without IPv6, simply adds nothing.
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            // The local field reads like "0100007F:1F90": the address, a colon, and the port in
            // hexadecimal, here 8080.
            const auto colon = local.rfind(':');
            // State 0A is a listening socket. Connections of the same port, such as the test
            // client's own, have other states and are left out.
            if (state == "0A" && std::stoi(local.substr(colon + 1), nullptr, 16) == port)
                addresses.insert(local.substr(0, colon));
        }
    }
    return addresses;
}

TEST_F(ServeTest, ListensOnLoopbackOnly) {
    ASSERT_NE(serve_.port(), 0);
    const auto addresses = ListeningAddresses(serve_.port());
    // Without this an empty set would pass the loop below without checking anything.
    ASSERT_FALSE(addresses.empty());
    for (const auto& address : addresses) {
        EXPECT_TRUE(address == "0100007F" || address == "00000000000000000000000001000000")
            << address;
    }
}

// A second server on a taken port would share it and answer half the page's requests.
TEST_F(ServeTest, ASecondServerOnTheSamePortIsRefused) {
    ASSERT_NE(serve_.port(), 0);
    // It gets a cache folder of its own, so the taken port is what the two servers have in common,
    // not their stored data.
    ServeProcess second({"--port", std::to_string(serve_.port()), dest_.string()}, card_.systemRoot,
                        work_.path() / "cache2");
    EXPECT_EQ(second.port(), 0);
}

TEST_F(ServeTest, ListsTheCardServesThumbnailsAndImportsExactlyTheChosenFiles) {
    ASSERT_NE(serve_.port(), 0);
    const auto items = Items();
    // Three photos and the broken file, which is listed although it holds no image.
    ASSERT_EQ(items["total"], 4);
    // Newest first: the broken file was written last.
    std::map<std::string, nlohmann::json> byName;
    for (const auto& item : items["items"]) byName[item["name"]] = item;
    // Index 0 is the broken file, so the newest of the dated photos comes second.
    EXPECT_EQ(items["items"][1]["name"], "IMG_0003.JPG");

    auto thumb = client_.Get(byName["IMG_0001.JPG"]["thumb"].get<std::string>().c_str(), Cookie());
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->status, 200);
    EXPECT_EQ(thumb->get_header_value("Content-Type"), "image/jpeg");
    // No other origin may embed it, even where the browser sends the cookie along.
    EXPECT_EQ(thumb->get_header_value("Cross-Origin-Resource-Policy"), "same-origin");
    auto broken = client_.Get(byName["IMG_0009.JPG"]["thumb"].get<std::string>().c_str(), Cookie());
    ASSERT_TRUE(broken);
    // A file without a usable image still gets an answer the page can show, a drawing in place of
    // the thumbnail.
    EXPECT_EQ(broken->get_header_value("Content-Type"), "image/svg+xml");
    // A file the page did not list is no address at all.
    auto stale = client_.Get(
        ("/api/cards/" + items["card"].get<std::string>() + "/items/0/thumb?key=0").c_str(),
        Cookie());
    // Item 0 exists, as the list has four entries; it is the key that does not match.
    EXPECT_EQ(stale->status, 404);

    // An order names the card by its id and the files by the paths the list gave. The server
    // answers 202 with the address of an event stream, and the import's outcome is read from there
    // and not from this reply.
    const nlohmann::json order = {
        {"card", items["card"]},
        {"paths", {byName["IMG_0001.JPG"]["path"], byName["IMG_0003.JPG"]["path"]}},
        {"destination", dest_.string()}};
    auto started = client_.Post("/api/imports", PageHeaders(), order.dump(), "application/json");
    ASSERT_TRUE(started);
    ASSERT_EQ(started->status, 202) << started->body;
    const auto events = Events(nlohmann::json::parse(started->body)["events"]);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front()["event"], "accepted");
    // The count in the first event is that of the chosen files, not of the four on the card.
    EXPECT_EQ(events.front()["files"], 2);
    EXPECT_EQ(events.back()["event"], "end");
    EXPECT_EQ(events.back()["exitCode"], 0);
    // Below the destination: the two copies, and the report of the import.
    std::set<std::string> imported;
    for (const auto& entry : fs::recursive_directory_iterator(dest_)) {
        const std::string relative = fs::relative(entry.path(), dest_).string();
        if (entry.is_regular_file() && !relative.starts_with(".usbsource/"))
            imported.insert(relative);
    }
    EXPECT_TRUE(fs::is_directory(dest_ / ".usbsource"));
    // Comparing whole sets catches a file too many as well as one missing: neither IMG_0002 nor
    // the broken file may appear.
    EXPECT_EQ(imported,
              (std::set<std::string>{"DCIM/100TEST/IMG_0001.JPG", "DCIM/100TEST/IMG_0003.JPG"}));
}

// A sidecar on the card: choosing its photo brings it along.
class ServeSidecarTest : public ServeTest {
  protected:
    // This list replaces the default one, so the card holds the three photos and the sidecar but
    // no broken file.
    ServeSidecarTest() : ServeTest({{"DCIM/100TEST/IMG_0001.XMP", "<x:xmpmeta/>"}}) {}
};

TEST_F(ServeSidecarTest, AChosenPhotoBringsItsSidecarAlong) {
    ASSERT_NE(serve_.port(), 0);
    const auto items = Items();
    // Stays empty if the photo is not listed, and the check after the loop then prints the whole
    // list.
    std::string chosen;
    for (const auto& item : items["items"])
        if (item["name"] == "IMG_0001.JPG")
            chosen = item["path"];
    ASSERT_FALSE(chosen.empty()) << items;
    const nlohmann::json order = {
        {"card", items["card"]}, {"paths", {chosen}}, {"destination", dest_.string()}};
    auto started = client_.Post("/api/imports", PageHeaders(), order.dump(), "application/json");
    ASSERT_TRUE(started);
    ASSERT_EQ(started->status, 202) << started->body;
    const auto events = Events(nlohmann::json::parse(started->body)["events"]);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["exitCode"], 0);
    EXPECT_TRUE(fs::is_regular_file(dest_ / "DCIM/100TEST/IMG_0001.JPG"));
    // The sidecar was not named in the order, yet it must arrive with its contents unchanged.
    EXPECT_EQ(ReadText(dest_ / "DCIM/100TEST/IMG_0001.XMP"), "<x:xmpmeta/>");
    // A neighbour that was not chosen stays behind, so it is not the whole folder that was copied.
    EXPECT_FALSE(fs::exists(dest_ / "DCIM/100TEST/IMG_0002.JPG"));
}

TEST_F(ServeTest, AChosenFileGoneFromTheCardFailsWithItsCause) {
    ASSERT_NE(serve_.port(), 0);
    const auto items = Items();
    std::map<std::string, std::string> paths;
    for (const auto& item : items["items"]) paths[item["name"]] = item["path"];
    // Removed after the list was fetched, so the server has offered this path but no longer finds
    // the file. The order is still accepted with 202, and the loss is reported for that one file
    // while the other is copied.
    fs::remove(paths["IMG_0001.JPG"]);
    const nlohmann::json order = {{"card", items["card"]},
                                  {"paths", {paths["IMG_0001.JPG"], paths["IMG_0003.JPG"]}},
                                  {"destination", dest_.string()}};
    auto started = client_.Post("/api/imports", PageHeaders(), order.dump(), "application/json");
    ASSERT_TRUE(started);
    ASSERT_EQ(started->status, 202) << started->body;
    // Keyed by the path below the card root; a later event for the same file would replace an
    // earlier one.
    std::map<std::string, nlohmann::json> files;
    nlohmann::json summary;
    for (const auto& event : Events(nlohmann::json::parse(started->body)["events"])) {
        if (event["event"] == "file")
            files[event["relative"]] = event;
        if (event["event"] == "summary")
            summary = event;
        if (event["event"] == "end") {
            // An import that ends with a failed file reports 1, even though another file was
            // copied.
            EXPECT_EQ(event["exitCode"], 1);
        }
    }
    // Also catches a stream that brought no events, for which the loop above would have checked
    // nothing.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files["DCIM/100TEST/IMG_0001.JPG"]["status"], "failed");
    EXPECT_EQ(files["DCIM/100TEST/IMG_0001.JPG"]["cause"], "it is no longer on the card");
    EXPECT_EQ(files["DCIM/100TEST/IMG_0003.JPG"]["status"], "copied");
    // The counts add up to what was chosen.
    EXPECT_EQ(summary["listed"], 2);
    EXPECT_EQ(summary["copied"], 1);
    EXPECT_EQ(summary["failed"], 1);
}

TEST_F(ServeTest, TheCardListFollowsTheMountTable) {
    ASSERT_NE(serve_.port(), 0);
    ASSERT_EQ(GetJson("/api/cards")["cards"].size(), 1u);
    // The server reads its mounts from this file below the fixture's system root, so emptying it
    // takes the card away without any real unmount.
    const fs::path table = card_.systemRoot / "proc/self/mountinfo";
    // Kept so that the second change can put the very same entry back.
    const std::string mounted = ReadText(table);

    // The page's stream tells of each change, made once the list already holds it: no card,
    // then the card again.
    const std::string gone = CardsEventAfter([&] { std::ofstream(table, std::ios::trunc) << ""; });
    EXPECT_NE(gone.find("\"event\":\"cards\""), std::string::npos) << gone;
    EXPECT_EQ(GetJson("/api/cards")["cards"].size(), 0u);
    const std::string back =
        CardsEventAfter([&] { std::ofstream(table, std::ios::trunc) << mounted; });
    EXPECT_NE(back.find("\"event\":\"cards\""), std::string::npos) << back;
    EXPECT_EQ(GetJson("/api/cards")["cards"].size(), 1u);
}

TEST_F(ServeTest, RefusesAnImportOfFilesTheCardDoesNotHave) {
    ASSERT_NE(serve_.port(), 0);
    const auto items = Items();
    // No folder can be made below a regular file, so the destination "blocker/photos" cannot come
    // into being.
    const fs::path blocker = work_.WriteFile("blocker", "a file, not a folder");
    struct Case {
        const char* what;
        nlohmann::json order;
    };
    // Each of the first four rows spoils one field and keeps the others valid, so the 400 can be
    // traced to that field. The last sends a bare string in place of an object.
    const Case cases[] = {
        {"a path off the card",
         {{"card", items["card"]}, {"paths", {"/etc/passwd"}}, {"destination", dest_.string()}}},
        {"no files",
         {{"card", items["card"]},
          {"paths", nlohmann::json::array()},
          {"destination", dest_.string()}}},
        {"a destination below a file",
         {{"card", items["card"]},
          {"paths", {items["items"][0]["path"]}},
          {"destination", (blocker / "photos").string()}}},
        {"a relative destination",
         {{"card", items["card"]},
          {"paths", {items["items"][0]["path"]}},
          {"destination", "photos"}}},
        {"not JSON", "not an order"},
    };
    for (const auto& c : cases) {
        auto response =
            client_.Post("/api/imports", PageHeaders(), c.order.dump(), "application/json");
        ASSERT_TRUE(response) << c.what;
        EXPECT_EQ(response->status, 400) << c.what << ": " << response->body;
        // The page needs a reason to show, so a refusal carries a JSON body with "error" and not
        // just a status.
        EXPECT_TRUE(nlohmann::json::parse(response->body).contains("error")) << c.what;
    }
    // None of the refused orders may have left a file or folder in the destination, not even the
    // report folder of an import.
    EXPECT_TRUE(fs::is_empty(dest_));
}

// Every path below `top`, links not followed: what a refused import must leave as it was.
std::set<std::string> TreeBelow(const fs::path& top) {
    // Holds paths only, not contents. The set sorts them, so two walks compare equal in whatever
    // order the directory entries came.
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(top))
        paths.insert(fs::relative(entry.path(), top).string());
    return paths;
}

// Copies that would be the originals themselves, or no second copy: refused by the command
// line and the page alike, before anything is made.
TEST_F(ServeTest, RefusesDestinationsOnTheCardOrInsideOneAnotherAndMakesNothing) {
    // Each case builds its links in a folder of its own, then gives the same destination and
    // backups first to the command line and then to the page. Both must refuse with the same
    // message, and afterwards neither the case's folder nor the card may have gained or lost a
    // path.
    ASSERT_NE(serve_.port(), 0);
    const auto items = Items();
    const fs::path card = card_.card;
    struct Case {
        const char* what;
        // Left empty by the cases that need no links; the loop tests for that before the call,
        // since calling an empty function throws.
        std::function<void(const fs::path& base)> setUp;
        std::string destination;  // below the case's own folder
        std::vector<std::string> backups;
        std::string message;
    };
    // An absolute path, while the other backups are given relative to the case's folder; the loop
    // tells them apart by the leading slash.
    const std::string onCard = (card / "COPIES").string();
    // In the second case the link "alias" is made while "dest" does not exist yet, so the two must
    // be recognised as one folder before either can be opened. The two nesting cases run in
    // opposite directions and expect different messages.
    const Case cases[] = {
        {"a link into the card's DCIM inside DEST_DIR",
         [&](const fs::path& base) {
             fs::create_directory(base / "dest");
             fs::create_directory_symlink(card / "DCIM", base / "dest/DCIM");
         },
         "dest",
         {},
         "/dest/DCIM in "},
        {"a backup that is DEST_DIR through a link",
         [](const fs::path& base) { fs::create_directory_symlink(base / "dest", base / "alias"); },
         "dest",
         {"alias"},
         "is DEST_DIR itself"},
        {"a backup inside DEST_DIR", {}, "dest", {"dest/backup"}, "is inside DEST_DIR"},
        {"DEST_DIR inside a backup", {}, "backup/dest", {"backup"}, "is inside the backup folder"},
        {"two backups that are one through a link",
         [](const fs::path& base) {
             fs::create_directory(base / "one");
             fs::create_directory_symlink(base / "one", base / "two");
         },
         "dest",
         {"one", "two"},
         "are the same"},
        {"a backup on the card", {}, "dest", {onCard}, onCard + " is on the card"},
    };
    int index = 0;
    for (const auto& c : cases) {
        // A new folder for each case, case1, case2 and so on, so the links of one cannot affect
        // the next.
        const fs::path base = work_.MakeDir("case" + std::to_string(++index));
        if (c.setUp)
            c.setUp(base);
        const std::string destination = (base / c.destination).string();
        std::vector<std::string> backups;
        for (const auto& backup : c.backups)
            backups.push_back(backup.starts_with('/') ? backup : (base / backup).string());
        // Taken after setUp, so the links it made belong to the state that must stay.
        const auto before = TreeBelow(base);
        const auto cardBefore = TreeBelow(card);

        std::vector<std::string> arguments = {"import", card.string(), destination,
                                              "--delete-after", "--no-history"};
        // The option is repeated for each backup, so two backups give "--backup A --backup B".
        for (const auto& backup : backups) arguments.insert(arguments.end(), {"--backup", backup});
        const FxhostRun run = RunFxhost(arguments, {card_.systemRoot, work_.path()});
        // 2 marks an order refused as a whole; an import that ran but had a failed file ends with
        // 1.
        EXPECT_EQ(run.exitCode, 2) << c.what << ": " << run.out << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;

        // The same order as on the command line, now through the server, with the backups as a
        // list and deletion asked for by a field.
        const nlohmann::json order = {{"card", items["card"]},
                                      {"paths", {items["items"][0]["path"]}},
                                      {"destination", destination},
                                      {"backups", backups},
                                      {"deleteAfter", true}};
        auto response =
            client_.Post("/api/imports", PageHeaders(), order.dump(), "application/json");
        ASSERT_TRUE(response) << c.what;
        EXPECT_EQ(response->status, 400) << c.what << ": " << response->body;
        EXPECT_NE(response->body.find(c.message), std::string::npos)
            << c.what << ": " << response->body;

        // Checked once both refusals are in, so a path left by either of them shows up here.
        EXPECT_EQ(TreeBelow(base), before) << c.what;
        EXPECT_EQ(TreeBelow(card), cardBefore) << c.what;
    }
}

// A second order while an import runs is refused before it makes its folders. The first import
// is held at its first record: the test holds the history's write lock (the server waits for
// it up to ten seconds) until the second answer came.
TEST_F(ServeTest, AnOrderRefusedWhileAnImportRunsMakesNothing) {
    ASSERT_NE(serve_.port(), 0);
    const auto items = Items();
    sqlite3* history = nullptr;
    // Inside the cache folder the fixture gave the server, so this is the database its imports
    // write to.
    const fs::path historyPath = work_.path() / "cache/data/usbsource/imports.sqlite";
    ASSERT_EQ(sqlite3_open(historyPath.c_str(), &history), SQLITE_OK);
    // IMMEDIATE takes the write lock at once. A plain BEGIN would wait for the first write, and
    // the import could slip past.
    ASSERT_EQ(sqlite3_exec(history, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    // Destination and backup both take their names from `name`, so a folder made for the second
    // order can be told from those of the first.
    auto order = [&](const std::string& name) {
        return nlohmann::json{{"card", items["card"]},
                              {"paths", {items["items"][0]["path"]}},
                              {"destination", (work_.path() / name).string()},
                              {"backups", {(work_.path() / (name + "-backup")).string()}}};
    };
    // The answer comes back while the import is still held, since the server does not wait for the
    // import before it replies.
    auto first =
        client_.Post("/api/imports", PageHeaders(), order("first").dump(), "application/json");
    auto second =
        client_.Post("/api/imports", PageHeaders(), order("second").dump(), "application/json");
    // Lets the first import go on. It must come before the checks, because a failed ASSERT leaves
    // the test at once and would keep the lock, and before Events(), which waits for that import
    // to end.
    sqlite3_exec(history, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(history);

    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 202) << first->body;
    const auto events = Events(nlohmann::json::parse(first->body)["events"]);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["exitCode"], 0);
    ASSERT_TRUE(second);
    // 409 and not 400: the order itself is valid, only its moment is wrong.
    EXPECT_EQ(second->status, 409) << second->body;
    EXPECT_FALSE(fs::exists(work_.path() / "second"));
    EXPECT_FALSE(fs::exists(work_.path() / "second-backup"));
}

// --open hands the address to xdg-open as its one argument, with no shell in between: the
// stand-in below writes down how many arguments it got, and each.
TEST(ServeOpen, RunsXdgOpenWithTheAddressAsItsOneArgument) {
    TempDir work;
    const PhotoCard card = WritePhotoCard(work.path(), kPhotos);
    const fs::path seen = work.path() / "seen";
    // The script writes to a ".part" file and renames it at the end. A rename within a folder
    // happens in one step, so once `seen` exists it is complete.
    const fs::path opener = work.WriteFile(
        "bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + seen.string() + ".part'\n" +
                            "mv '" + seen.string() + ".part' '" + seen.string() + "'\n");
    // The script must be executable, or the search through PATH would not run it.
    fs::permissions(opener, fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    const ScopedEnv searched("PATH", (work.path() / "bin").string() + ":" + (path ? path : ""));
    ServeProcess serve({work.MakeDir("dest").string(), "--open"}, card.systemRoot,
                       work.path() / "cache");
    ASSERT_NE(serve.port(), 0);
    ASSERT_TRUE(WaitUntilExists(seen, std::chrono::minutes(2))) << "xdg-open was never run";
    // The leading "1" is the argument count. An address split in two, or a further option, would
    // change it.
    EXPECT_EQ(ReadText(seen), "1\nhttp://127.0.0.1:" + std::to_string(serve.port()) +
                                  "/?token=" + serve.token() + "\n");
    EXPECT_EQ(serve.Stop(), 0);
}

// A service stopped or a terminal closed: the server stops as on Ctrl-C.
TEST(ServeStop, SigtermAndSighupStopItAsCtrlCDoes) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        // Folder, card and server are new for each signal, as the server is gone after every
        // round.
        TempDir work;
        const PhotoCard card = WritePhotoCard(work.path(), kPhotos);
        ServeProcess serve({work.MakeDir("dest").string()}, card.systemRoot, work.path() / "cache");
        ASSERT_NE(serve.port(), 0);
        // An exit code of 0 means the server handled the signal and ended by itself; left to its
        // default action, each of the three would have killed it.
        EXPECT_EQ(serve.Stop(signal), 0);
    }
}

// A video long to copy, and a photo the import reaches only after it.
class ServeLongImportTest : public ServeTest {
  protected:
    // Both names are static constants, so they can be handed to the base class constructor before
    // this object's own part exists.
    static constexpr const char* kVideo = "DCIM/100TEST/MVI_0100.MP4";
    static constexpr const char* kAfter = "DCIM/101TEST/IMG_0200.JPG";
    ServeLongImportTest() : ServeTest({{kVideo, ""}, {kAfter, "\xff\xd8\xff\xe1 after"}}) {
        // Written empty and then extended to 1 GiB, which takes no time to make but leaves the
        // import the full length to copy. The server is already running here, so the test asks for
        // the list only after this.
        fs::resize_file(card_.card / kVideo, uint64_t{1} << 30);
    }
};

// SIGTERM while the page's import copies: the video is finished whole, the import ends
// interrupted before the next file, and the server stops.
TEST_F(ServeLongImportTest, SigtermDuringAnImportFinishesTheFileThenStops) {
    ASSERT_NE(serve_.port(), 0);
    const auto items = Items();
    std::vector<std::string> chosen;
    for (const auto& item : items["items"])
        if (item["name"] == "MVI_0100.MP4" || item["name"] == "IMG_0200.JPG")
            chosen.push_back(item["path"]);
    // Both files have to be in the order; with the video alone, nothing would show that the import
    // stopped before the next file.
    ASSERT_EQ(chosen.size(), 2u) << items;
    const nlohmann::json order = {
        {"card", items["card"]}, {"paths", chosen}, {"destination", dest_.string()}};
    auto started = client_.Post("/api/imports", PageHeaders(), order.dump(), "application/json");
    ASSERT_TRUE(started);
    ASSERT_EQ(started->status, 202) << started->body;
    // Signalled once the video's copy is under way: its first progress event.
    const std::string inVideo = std::string("\"file\":\"") + kVideo + "\"";
    // The stream is read here and not through Events(), because the signal has to go out in the
    // middle of it.
    std::string text;
    bool signalled = false;
    const std::string events = nlohmann::json::parse(started->body)["events"];
    client_.Get(events.c_str(), Cookie(), [&](const char* data, std::size_t size) {
        text.append(data, size);
        if (!signalled && text.find(inVideo) != std::string::npos)
            signalled = kill(serve_.pid(), SIGTERM) == 0;
        return text.find("\"event\":\"end\"") == std::string::npos;
    });
    ASSERT_TRUE(signalled) << text;
    // 130 is 128 + 2, the shell's code for SIGINT, although SIGTERM was sent; the signal's own
    // name is in a separate field.
    EXPECT_NE(text.find("\"exitCode\":130"), std::string::npos) << text;
    EXPECT_NE(text.find("\"signal\":\"SIGTERM\""), std::string::npos) << text;
    // The signal came during the copy, so the full length shows that the file was finished and not
    // cut off.
    EXPECT_EQ(fs::file_size(dest_ / kVideo), uint64_t{1} << 30);
    EXPECT_FALSE(fs::exists(dest_ / kAfter));
    // Stopped by itself: a second signal now would stop it at once.
    EXPECT_EQ(serve_.Wait(), 0);
}

}  // namespace
