// The first screen of fxhost serve's page, against what it cannot do without, in one run:
//   first screen: the card list, the first 40 items and their thumbnails through HTTP, from
//   a running server just told of a card it has not listed nor made thumbnails of (each run
//   inserts another card: the same files under other paths, so the page cache stays warm),
//   against the library's listing of that card plus reading the 40 newest files' previews;
//   one thumbnail: making those of a few camera-size photos one after the other, as the
//   page's grid asks for them, against reading those whole files; per photo. Also the first
//   photo of a camera not seen before, which pays the full search for its previews.
// Each run starts a server of its own, which has made no thumbnail yet.
// Usage: serve_bench BASE   (a scratch folder; the card is written there)
#include <fcntl.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "host/card/sysroot_writer.h"
#include "host/client/host_formats.h"
#include "host/client/plugin_library.h"
#include "host/client/source_opening.h"
#include "host/console/output.h"
#include "host/metadata/thumbnail.h"
#include "tests/serve/photo_card.h"
#include "tests/serve/serve_process.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace fs = std::filesystem;

namespace {

constexpr int kPhotos = 1000;
constexpr int kScreen = 40;
constexpr int kRuns = 21;
constexpr int kCameraPhotos = 8;
constexpr int kConnections = 6;  // what a browser opens to one server

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Seconds(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string PreviewBytes(const std::string& path) {
    auto image = Exiv2::ImageFactory::open(path, false);
    image->readMetadata();
    Exiv2::PreviewManager previews(*image);
    const auto list = previews.getPreviewProperties();
    if (list.empty())
        return {};
    const auto preview = previews.getPreviewImage(list.back());
    return std::string(reinterpret_cast<const char*>(preview.pData()), preview.size());
}

uint64_t ReadWhole(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    std::vector<char> buffer(1 << 20);
    uint64_t total = 0;
    for (ssize_t got; (got = read(fd, buffer.data(), buffer.size())) > 0;) total += got;
    close(fd);
    return total;
}

// The card's 1,000 photos: 8 distinct camera files, each written under many names.
PhotoCard WriteCard(const fs::path& base) {
    std::vector<std::string> contents;
    for (int i = 0; i < 8; ++i) {
        // Built in place: "p" + std::to_string(i) makes g++ 12 warn of an overlapping copy.
        std::string name = "p";
        name += std::to_string(i);
        contents.push_back(MakePhoto({name, "2024:06:15 10:02:11", 1600}));
    }
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < kPhotos; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "DCIM/%03dBENCH/IMG_%04d.JPG", 100 + i / 250, i);
        files.emplace_back(name, contents[i % contents.size()]);
    }
    return WritePhotoCard(base, {}, files);
}

// Run `run`'s card: hard links to the first card's files, under a path of its own.
fs::path LinkedCard(const PhotoCard& card, int run) {
    const fs::path copy = card.card.string() + "-" + std::to_string(run);
    for (const auto& entry : fs::recursive_directory_iterator(card.card)) {
        const fs::path target = copy / fs::relative(entry.path(), card.card);
        if (entry.is_directory())
            fs::create_directories(target);
        else
            fs::create_hard_link(entry.path(), target);
    }
    return copy;
}

// The card at `path` becomes the one removable volume; true once the server lists it.
bool Insert(const ServeProcess& serve, const PhotoCard& card, const fs::path& path) {
    WriteSystemRoot(
        card.systemRoot,
        {{.mountPoint = path.string(), .disk = "sdy", .partition = "sdy1", .label = "PHOTOCARD"}});
    httplib::Client client("127.0.0.1", serve.port());
    const httplib::Headers cookie = {
        {"Cookie", "fxhost_" + std::to_string(serve.port()) + "=" + serve.token()}};
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto cards = client.Get("/api/cards", cookie);
        if (cards && cards->body.find(path.string()) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// As a browser loads the page: the card list, the first page of items, then the thumbnails
// over six kept-alive connections at once.
double FirstScreen(const ServeProcess& serve) {
    const httplib::Headers cookie = {
        {"Cookie", "fxhost_" + std::to_string(serve.port()) + "=" + serve.token()}};
    auto connect = [&] {
        auto client = std::make_unique<httplib::Client>("127.0.0.1", serve.port());
        client->set_keep_alive(true);
        client->set_tcp_nodelay(true);
        return client;
    };
    return Seconds([&] {
        auto page = connect();
        const auto cards = nlohmann::json::parse(page->Get("/api/cards", cookie)->body);
        const std::string id = cards["cards"][0]["id"];
        const auto items = nlohmann::json::parse(
            page->Get(("/api/cards/" + id + "/items?limit=" + std::to_string(kScreen)).c_str(),
                      cookie)
                ->body);
        std::atomic<std::size_t> next = 0;
        std::vector<std::thread> connections;
        for (int c = 0; c < kConnections; ++c) {
            connections.emplace_back([&] {
                auto client = connect();
                for (std::size_t i; (i = next++) < items["items"].size();) {
                    const auto thumb =
                        client->Get(items["items"][i]["thumb"].get<std::string>().c_str(), cookie);
                    if (!thumb || thumb->status != 200 || thumb->body.empty())
                        std::fprintf(stderr, "thumbnail failed\n");
                }
            });
        }
        for (auto& connection : connections) connection.join();
    });
}

// The card's listing through the library, as fxhost lists it, then the previews of the 40
// newest files read as they are.
double Reference(ISourceManager& manager, const fs::path& card) {
    Output out(true, [](const nlohmann::json&) {});
    return Seconds([&] {
        int exitCode = 0;
        auto open = OpenNamedSource(manager, out, card.string(), exitCode);
        auto listing = ListOpenSource(out, *open, ItemKinds::Files);
        std::sort(listing->items.begin(), listing->items.end(),
                  [](const MediaItem& a, const MediaItem& b) { return a.modified > b.modified; });
        for (int i = 0; i < kScreen && i < static_cast<int>(listing->items.size()); ++i)
            if (PreviewBytes(listing->items[i].path).empty())
                std::fprintf(stderr, "no preview\n");
    });
}

// A walk of the card with a stat of every file, as find does: the floor of any listing.
double Walk(const PhotoCard& card) {
    return Seconds([&] {
        std::size_t files = 0;
        for (const auto& entry : fs::recursive_directory_iterator(card.card)) {
            struct stat info {};
            if (stat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode))
                ++files;
        }
        if (files == 0)
            std::fprintf(stderr, "no files\n");
    });
}

}  // namespace

#pragma GCC diagnostic pop

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: serve_bench BASE\n");
        return 2;
    }
    const fs::path base = argv[1];
    InitThumbnails();
    const PhotoCard card = WriteCard(base / "card");
    std::vector<std::string> big, unseen;
    for (int i = 0; i < kCameraPhotos; ++i) {
        big.push_back((base / ("big" + std::to_string(i) + ".jpg")).string());
        std::ofstream(big.back(), std::ios::binary)
            << MakePhoto({big.back(), "2024:06:15 10:02:11", 4000});
    }
    // One per run, each of a camera of its own.
    for (int run = 0; run < kRuns; ++run) {
        unseen.push_back((base / ("unseen" + std::to_string(run) + ".jpg")).string());
        std::ofstream(unseen.back(), std::ios::binary) << MakePhoto(
            {unseen.back(), "2024:06:15 10:02:11", 4000, 0, "Camera " + std::to_string(run + 2)});
    }
    // Warm: every file in the page cache before anything is timed.
    for (const auto& entry : fs::recursive_directory_iterator(base))
        if (entry.is_regular_file())
            ReadWhole(entry.path().string());

    setenv("USBSOURCE_SYSROOT", card.systemRoot.c_str(), 1);
    std::string error;
    auto library = PluginLibrary::Load(USBSOURCE_LIBRARY, error);
    if (!library || library->Introduce("serve_bench", DefaultFormats()) != FX_OK) {
        std::fprintf(stderr, "cannot load the library: %s\n", error.c_str());
        return 1;
    }
    std::vector<fs::path> cards;
    for (int run = 0; run < kRuns; ++run) cards.push_back(LinkedCard(card, run));
    std::vector<double> screen, reference, walk, thumb, whole, first;
    for (int run = 0; run < kRuns; ++run) {
        const ServeProcess serve({}, card.systemRoot, base / ("scratch" + std::to_string(run)));
        if (!Insert(serve, card, cards[run])) {
            std::fprintf(stderr, "the server never listed the card\n");
            return 1;
        }
        // Each goes first in every other run: what one leaves in the caches helps the other.
        const auto measureScreen = [&] { screen.push_back(FirstScreen(serve)); };
        const auto measureReference = [&] {
            reference.push_back(Reference(library->manager(), cards[run]));
        };
        const auto measureThumbs = [&] {
            thumb.push_back(Seconds([&] {
                                for (const auto& photo : big)
                                    if (!RenderThumbnail(photo))
                                        std::fprintf(stderr, "no thumbnail\n");
                            }) /
                            kCameraPhotos);
        };
        const auto measureWhole = [&] {
            whole.push_back(Seconds([&] {
                                for (const auto& photo : big) ReadWhole(photo);
                            }) /
                            kCameraPhotos);
        };
        if (run % 2 == 0) {
            measureScreen();
            measureReference();
            measureThumbs();
            measureWhole();
        } else {
            measureReference();
            measureScreen();
            measureWhole();
            measureThumbs();
        }
        walk.push_back(Walk(card));
        first.push_back(Seconds([&] { RenderThumbnail(unseen[run]); }));
    }
    const double s = Median(screen), r = Median(reference), t = Median(thumb), w = Median(whole);
    const double k = Median(walk), f = Median(first);
    std::printf("card: %d photos of %.1f MB; camera photos: %d of %.1f MB, 4000x3000\n", kPhotos,
                fs::file_size(card.card / "DCIM/100BENCH/IMG_0000.JPG") / 1e6, kCameraPhotos,
                fs::file_size(big[0]) / 1e6);
    std::printf("medians of %d runs: first screen %.1f ms, listing + %d preview reads %.1f ms\n",
                kRuns, s * 1e3, kScreen, r * 1e3);
    std::printf("first screen / (listing + previews): %.2fx (goal <= 1.5)\n", s / r);
    std::printf(
        "  of which the library's listing of the card alone, against a walk with a stat of "
        "every file: %.1f ms\n",
        k * 1e3);
    std::printf("one thumbnail %.3f ms, reading its file %.3f ms: %.2fx (goal <= 0.2)\n", t * 1e3,
                w * 1e3, t / w);
    std::printf("  the first photo of a camera not seen before: %.3f ms, %.2fx\n", f * 1e3, f / w);
    return 0;
}
