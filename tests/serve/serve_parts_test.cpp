// fxhost serve's pieces in process: the request guard, thumbnails, their maker and cache, the
// pages of items and the threads they are read on.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <turbojpeg.h>

#include <atomic>
#include <fstream>
#include <future>
#include <thread>

#include "host/metadata/thumb_cache.h"
#include "host/metadata/thumb_maker.h"
#include "host/metadata/thumbnail.h"
#include "host/serve/card_catalog.h"
#include "host/serve/request_guard.h"
#include "host/serve/serve_token.h"
#include "host/console/worker_pool.h"
#include "tests/serve/photo_card.h"
#include "tests/support/media_samples.h"
#include "tests/support/temp_dir.h"

// The metadata library's 0.27 interface hands out std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

namespace {

constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

TEST(RequestGuard, AnswersOnlyTheLoopbackAddressWithTheTokenAndChangesFromThePageItself) {
    const RequestGuard guard(kToken, 8123);
    const std::string cookie = std::string("other=1; fxhost_8123=") + kToken;
    struct Case {
        const char* what;
        GuardedRequest request;
        GuardVerdict verdict;
    };
    const Case cases[] = {
        {"token in the query",
         {"GET", "127.0.0.1:8123", kToken, "", "", ""},
         GuardVerdict::AllowAndSetCookie},
        {"token in the cookie", {"GET", "127.0.0.1:8123", "", cookie, "", ""}, GuardVerdict::Allow},
        {"IPv6 loopback", {"GET", "[::1]:8123", "", cookie, "", ""}, GuardVerdict::Allow},
        {"no token", {"GET", "127.0.0.1:8123", "", "", "", ""}, GuardVerdict::NoToken},
        {"wrong token",
         {"GET", "127.0.0.1:8123", "0123", "fxhost_8123=x", "", ""},
         GuardVerdict::NoToken},
        {"another port's cookie",
         {"GET", "127.0.0.1:8123", "", "fxhost_8124=0123456789abcdef0123456789abcdef", "", ""},
         GuardVerdict::NoToken},
        {"rebound name",
         {"GET", "evil.example:8123", kToken, cookie, "", ""},
         GuardVerdict::WrongHost},
        {"localhost", {"GET", "localhost:8123", "", cookie, "", ""}, GuardVerdict::WrongHost},
        {"other port", {"GET", "127.0.0.1:8124", "", cookie, "", ""}, GuardVerdict::WrongHost},
        {"no Host", {"GET", "", "", cookie, "", ""}, GuardVerdict::WrongHost},
        {"page's own POST",
         {"POST", "127.0.0.1:8123", "", cookie, "http://127.0.0.1:8123", "same-origin"},
         GuardVerdict::Allow},
        {"POST from elsewhere",
         {"POST", "127.0.0.1:8123", "", cookie, "http://evil.example", "cross-site"},
         GuardVerdict::CrossOrigin},
        {"POST without Origin",
         {"POST", "127.0.0.1:8123", "", cookie, "", ""},
         GuardVerdict::CrossOrigin},
        {"POST, Origin right, fetch site not",
         {"POST", "127.0.0.1:8123", "", cookie, "http://127.0.0.1:8123", "same-site"},
         GuardVerdict::CrossOrigin},
        {"DELETE from elsewhere",
         {"DELETE", "127.0.0.1:8123", "", cookie, "null", ""},
         GuardVerdict::CrossOrigin},
        {"cross-origin GET only reads",
         {"GET", "127.0.0.1:8123", "", cookie, "http://evil.example", "cross-site"},
         GuardVerdict::Allow},
    };
    for (const auto& c : cases) EXPECT_EQ(guard.Check(c.request), c.verdict) << c.what;
    EXPECT_EQ(guard.SetCookieHeader(),
              std::string("fxhost_8123=") + kToken + "; Path=/; HttpOnly; SameSite=Strict");
}

TEST(RequestGuard, TokensAreFreshAndCookiesParsed) {
    const auto a = NewToken(), b = NewToken();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->size(), 32u);
    EXPECT_NE(*a, *b);
    EXPECT_EQ(CookieValue(" a=1 ;b= 2;c", "b"), "2");
    EXPECT_EQ(CookieValue("ab=1", "a"), "");
    EXPECT_EQ(CookieValue("", "a"), "");
}

struct Decoded {
    int width = 0, height = 0;
};

Decoded DecodeHeader(const std::string& jpeg) {
    Decoded decoded;
    tjhandle handle = tjInitDecompress();
    int subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle, reinterpret_cast<const unsigned char*>(jpeg.data()),
                            jpeg.size(), &decoded.width, &decoded.height, &subsampling,
                            &colorspace) != 0)
        decoded = {};
    tjDestroy(handle);
    return decoded;
}

TEST(Thumbnail, ComesFromTheEmbeddedPreviewAndBrokenFilesGiveNone) {
    InitThumbnails();
    TempDir dir;
    const std::string photo = MakePhoto({"a.jpg", "2024:06:15 10:02:11", 1600});
    const auto thumb = RenderThumbnail(dir.WriteFile("a.jpg", photo).string());
    ASSERT_TRUE(thumb);
    const Decoded decoded = DecodeHeader(*thumb);
    // The 160-wide preview, not the 1600-wide photo scaled.
    EXPECT_EQ(decoded.width, 160);
    EXPECT_EQ(decoded.height, 120);

    // The same from the file's bytes in memory.
    const auto fromBytes = RenderThumbnail(std::span<const unsigned char>(
        reinterpret_cast<const unsigned char*>(photo.data()), photo.size()));
    EXPECT_EQ(fromBytes, thumb);

    // A JPEG is read from its first bytes; one whose EXIF block comes later (behind a full
    // segment of something else) is read whole.
    std::string padded = photo;
    padded.insert(2, "\xff\xef\xff\xff" + std::string(65533, 'x'));
    const auto fromLater = RenderThumbnail(dir.WriteFile("padded.jpg", padded).string());
    ASSERT_TRUE(fromLater);
    EXPECT_EQ(DecodeHeader(*fromLater).width, 160);

    // The preview sits in the EXIF block at the start: a photo cut short keeps it.
    EXPECT_TRUE(
        RenderThumbnail(dir.WriteFile("cut.jpg", photo.substr(0, photo.size() / 3)).string()));

    std::string badPreview = photo;
    const std::size_t preview = badPreview.find("\xff\xd8", 2);
    ASSERT_NE(preview, std::string::npos);
    badPreview.replace(preview + 2, 600, 600, '\x5a');
    const std::string broken[] = {
        "",
        "not an image",
        "\xff\xd8\xff",
        photo.substr(0, 400),
        std::string(100'000, '\xff'),
        badPreview,
    };
    for (const auto& contents : broken) {
        EXPECT_FALSE(RenderThumbnail(dir.WriteFile("broken.jpg", contents).string()))
            << contents.size();
    }
    EXPECT_FALSE(RenderThumbnail((dir.path() / "missing.jpg").string()));
    // A FIFO listed as a photo gives none at once: nobody will ever write to it.
    const auto fifo = dir.path() / "fifo.jpg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(RenderThumbnail(fifo.string()));
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
// `photo` with `preview` as a thumbnail in its XMP packet too, as some writers put one.
std::string WithXmpThumbnail(const std::string& photo, const std::string& preview, int width,
                             int height) {
    std::string encoded(4 * ((preview.size() + 2) / 3) + 1, '\0');
    Exiv2::base64encode(preview.data(), preview.size(), encoded.data(), encoded.size());
    encoded.resize(encoded.find('\0'));
    return EditedImage(photo, [&](Exiv2::Image& image) {
        Exiv2::XmpData& xmp = image.xmpData();
        Exiv2::XmpTextValue list;
        list.setXmpArrayType(Exiv2::XmpValue::xaAlt);
        xmp.add(Exiv2::XmpKey("Xmp.xmp.Thumbnails"), &list);
        Exiv2::XmpTextValue item;
        item.setXmpStruct();
        xmp.add(Exiv2::XmpKey("Xmp.xmp.Thumbnails[1]"), &item);
        xmp["Xmp.xmp.Thumbnails[1]/xmpGImg:format"] = "JPEG";
        xmp["Xmp.xmp.Thumbnails[1]/xmpGImg:width"] = std::to_string(width);
        xmp["Xmp.xmp.Thumbnails[1]/xmpGImg:height"] = std::to_string(height);
        xmp["Xmp.xmp.Thumbnails[1]/xmpGImg:image"] = encoded;
    });
}

// The EXIF thumbnail of a JPEG held in memory, as its bytes.
std::string ExifThumbnail(const std::string& photo) {
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(photo.data()),
                                           static_cast<long>(photo.size()));
    image->readMetadata();
    const Exiv2::DataBuf data = Exiv2::ExifThumbC(image->exifData()).copy();
    return std::string(reinterpret_cast<const char*>(data.pData_),
                       static_cast<std::size_t>(data.size_));
}
#pragma GCC diagnostic pop

// A camera's later files take the kind of preview chosen for its first without the search:
// each still gets a picture of its own, and a file of another layout is searched.
TEST(Thumbnail, FilesOfACameraSeenBeforeGetTheirOwnPreviewOfTheKindChosenFirst) {
    InitThumbnails();
    TempDir dir;
    const auto render = [&](const std::string& name, const std::string& bytes) {
        return RenderThumbnail(dir.WriteFile(name, bytes).string()).value_or("none");
    };
    const std::string a = MakePhoto({"a.jpg", "2024:06:15 10:02:11", 1600});
    const std::string b = MakePhoto({"b.jpg", "2024:06:15 10:02:12", 1600});
    const std::string first = render("a.jpg", a);
    const std::string second = render("b.jpg", b);
    EXPECT_EQ(first, ExifThumbnail(a));
    EXPECT_EQ(second, ExifThumbnail(b));
    EXPECT_NE(first, second);

    // The same camera with a larger preview in XMP as well: searched, the larger one taken;
    // then another file of that kind gets its own larger one.
    for (const char* name : {"c.jpg", "d.jpg"}) {
        const std::string larger =
            MakePhoto({std::string(name) + " preview", "2024:06:15 10:02:14", 320});
        EXPECT_EQ(render(name, WithXmpThumbnail(MakePhoto({name, "2024:06:15 10:02:13", 1600}),
                                                larger, 320, 240)),
                  larger)
            << name;
    }
}

TEST(ThumbMaker, EachAskerGetsItsOwnFilesThumbnailPrefetchedOrNot) {
    InitThumbnails();
    TempDir dir;
    ThumbCache cache(dir.path() / "thumbs", 1 << 20);
    std::vector<ThumbRequest> requests;
    std::vector<std::string> expected;
    for (int i = 0; i < 12; ++i) {
        const std::string name = fmt::format("IMG_{:04d}.JPG", i);
        const auto path = dir.WriteFile(name, MakePhoto({name, "2024:06:15 10:02:11", 320}));
        requests.push_back({fmt::format("key{}", i), path.string()});
        expected.push_back(RenderThumbnail(path.string()).value_or("none"));
    }
    requests.push_back({"broken", dir.WriteFile("broken.jpg", "\xff\xd8\xff").string()});
    expected.push_back("");
    // One already in the cache is served from it: no file is read.
    cache.Put("cached", "cached bytes");
    requests.push_back({"cached", (dir.path() / "missing.jpg").string()});
    expected.push_back("cached bytes");

    ThumbMaker maker(cache, 2);
    // Half guessed at first; four askers then ask for all, in orders of their own, while those
    // guessed are still being made.
    maker.Prefetch({requests.begin(), requests.begin() + 7});
    std::vector<std::jthread> askers;
    std::atomic<int> wrong = 0;
    for (int asker = 0; asker < 4; ++asker) {
        askers.emplace_back([&, asker] {
            for (std::size_t n = 0; n < requests.size(); ++n) {
                const std::size_t i = (n * (asker + 1) + asker) % requests.size();
                if (maker.Get(requests[i]) != expected[i])
                    ++wrong;
            }
        });
    }
    askers.clear();
    EXPECT_EQ(wrong, 0);
    // Made ones went to the cache.
    EXPECT_EQ(cache.Get("key3"), expected[3]);

    // A card pulled while its thumbnails were guessed: its photos are not marked as having
    // none, and show once it is back.
    const auto later = (dir.path() / "LATER.JPG").string();
    maker.Prefetch({{"later", later}});
    EXPECT_EQ(maker.Get({"later", later}), "");
    const std::string photo = MakePhoto({"LATER.JPG", "2024:06:15 10:02:11", 320});
    dir.WriteFile("LATER.JPG", photo);
    EXPECT_EQ(maker.Get({"later", later}), RenderThumbnail(later));

    // Closing with guesses still queued (a hang here is the fault) drops them.
    {
        std::vector<ThumbRequest> many;
        for (int i = 0; i < 200; ++i) many.push_back({fmt::format("m{}", i), requests[0].path});
        ThumbMaker closing(cache, 1);
        closing.Prefetch(many);
    }
    // Without threads, each asker makes its own.
    ThumbMaker threadless(cache, 0);
    threadless.Prefetch({requests[1]});
    EXPECT_EQ(threadless.Get(requests[1]), expected[1]);
}

TEST(WorkerPool, RunsEveryItemOnceAlsoForSeveralCallersAtOnce) {
    WorkerPool pool(3);
    for (const std::size_t count : {0, 1, 2, 5, 1000}) {
        std::vector<std::atomic<int>> runs(count);
        bool firstRan = false;
        pool.ForEach(
            count, [&](std::size_t i) { ++runs[i]; }, [&] { firstRan = true; });
        EXPECT_TRUE(firstRan) << count;
        for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i], 1) << count << " " << i;
    }
    std::vector<std::vector<std::atomic<int>>> perCaller(5);
    {
        std::vector<std::jthread> callers;
        for (auto& runs : perCaller) {
            runs = std::vector<std::atomic<int>>(500);
            callers.emplace_back(
                [&] { pool.ForEach(runs.size(), [&](std::size_t i) { ++runs[i]; }); });
        }
    }
    for (const auto& runs : perCaller)
        for (const auto& run : runs) EXPECT_EQ(run, 1);

    // What an item or `first` throws reaches the caller once every item is done: none is
    // still running on the caller's data.
    for (const bool firstThrows : {false, true}) {
        std::vector<std::atomic<int>> runs(200);
        EXPECT_THROW(pool.ForEach(
                         runs.size(),
                         [&](std::size_t i) {
                             ++runs[i];
                             if (!firstThrows && i % 50 == 7)
                                 throw std::runtime_error("item");
                         },
                         [&] {
                             if (firstThrows)
                                 throw std::runtime_error("first");
                         }),
                     std::runtime_error);
        for (const auto& run : runs) EXPECT_EQ(run, 1) << firstThrows;
    }
}

TEST(WorkerPool, SubmittedTasksRunWaitedOnesFirstAndNoneIsLostOnClosing) {
    std::vector<std::string> ran;  // written by the pool's one thread only
    std::promise<void> release;
    {
        WorkerPool pool(1);
        std::promise<void> busy;
        // The thread is held while the rest is queued, so the order they run in is the pool's.
        pool.Submit(
            [&] {
                busy.set_value();
                release.get_future().wait();
            },
            WorkerPool::Priority::Waited);
        busy.get_future().wait();
        for (const auto& [name, priority] :
             std::vector<std::pair<std::string, WorkerPool::Priority>>{
                 {"spare 1", WorkerPool::Priority::Spare},
                 {"waited 1", WorkerPool::Priority::Waited},
                 {"spare 2", WorkerPool::Priority::Spare},
                 {"waited 2", WorkerPool::Priority::Waited}})
            pool.Submit([&ran, name] { ran.push_back(name); }, priority);
        release.set_value();
        // Closing runs what is still queued.
    }
    EXPECT_EQ(ran, (std::vector<std::string>{"waited 1", "waited 2", "spare 1", "spare 2"}));

    // Without threads a submitted task is dropped, and ForEach still runs every item.
    WorkerPool threadless(0);
    bool submittedRan = false;
    threadless.Submit([&] { submittedRan = true; }, WorkerPool::Priority::Waited);
    std::vector<int> runs(10);
    threadless.ForEach(runs.size(), [&](std::size_t i) { ++runs[i]; });
    EXPECT_FALSE(submittedRan);
    EXPECT_EQ(runs, std::vector<int>(10, 1));
}

TEST(ThumbCache, KeysFollowTheFileAndTheFolderStaysBounded) {
    TempDir dir;
    EXPECT_NE(ThumbCache::Key("/c/a.jpg", 10, 5), ThumbCache::Key("/c/a.jpg", 11, 5));
    EXPECT_NE(ThumbCache::Key("/c/a.jpg", 10, 5), ThumbCache::Key("/c/a.jpg", 10, 6));
    EXPECT_NE(ThumbCache::Key("/c/a.jpg", 10, 5), ThumbCache::Key("/c/b.jpg", 10, 5));

    ThumbCache cache(dir.path() / "thumbs", 10'000);
    cache.Put("empty", "");
    ASSERT_EQ(cache.Get("empty"), std::string());
    EXPECT_FALSE(cache.Get("absent"));
    for (int i = 0; i < 30; ++i) cache.Put(fmt::format("k{}", i), std::string(1000, 'x'));
    // Found at once, written by the cache's own thread.
    EXPECT_EQ(cache.Get("k3"), std::string(1000, 'x'));
    cache.Flush();
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "thumbs" / "k29.jpg"));
    uint64_t total = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "thumbs"))
        total += entry.file_size();
    EXPECT_LE(total, 10'000u);
    // The newest stays.
    EXPECT_EQ(cache.Get("k29"), std::string(1000, 'x'));

    // What is still to be written when the cache closes is written, and found by the next.
    {
        ThumbCache closing(dir.path() / "thumbs", 10'000);
        closing.Put("last", "jpeg bytes");
    }
    EXPECT_EQ(ThumbCache(dir.path() / "thumbs", 10'000).Get("last"), "jpeg bytes");
}

// A page of items reads its files' dates on several threads: each date, and what the history
// knows, must land on its own file.
TEST(FilesPage, EachItemCarriesItsOwnCaptureDate) {
    InitThumbnails();
    TempDir dir;
    CardFiles files;
    for (int i = 0; i < 37; ++i) {
        const std::string name = fmt::format("IMG_{:04d}.JPG", i);
        const std::string captured = fmt::format("2024:06:{:02d} 10:{:02d}:11", 1 + i % 28, i);
        const auto path = dir.WriteFile(name, MakePhoto({name, captured, 320}));
        files.push_back({path.string(), name, name, "image", 1, 0});
    }
    // One gone from the card since the listing: its modification time stands in.
    files[20].path = (dir.path() / "GONE.JPG").string();
    // The history knows the odd ones; it is asked while the dates are read.
    const auto page = FilesPageJson("c0", files, 2, 40, [](const CardFileEntry& file) {
        return (file.name[7] - '0') % 2 == 1;  // IMG_0021.JPG and so on
    });
    ASSERT_EQ(page["items"].size(), 35u);
    for (const auto& item : page["items"]) {
        const int i = item["index"];
        EXPECT_EQ(item["imported"], i % 2 == 1) << i;
        if (i == 20) {
            EXPECT_EQ(item["dateSource"], "mtime");
            continue;
        }
        EXPECT_EQ(item["name"], fmt::format("IMG_{:04d}.JPG", i));
        EXPECT_EQ(item["captured"], fmt::format("2024-06-{:02d}T10:{:02d}:11", 1 + i % 28, i));
    }
}

}  // namespace
