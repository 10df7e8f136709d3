/*
 * Builds a throwaway camera card on disk and describes it as a mounted volume. Build makes a
 * unique temporary folder, hands it to a DemoCard, fills the card folder from two sample tables
 * and then writes a system root whose mount table points at that folder. The media table alone
 * feeds the file count and the byte total. The DemoCard owns the temporary folder, so its
 * destructor deletes card and system root together.
 */
#include "host/card/demo_card.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string_view>
#include <vector>

#include "host/card/sysroot_writer.h"

namespace fs = std::filesystem;

namespace {

struct SampleFile {
    const char* path;         // below the card root
    uint64_t size;            // 0: the header alone
    std::string_view header;  // the first bytes, as the format begins
    int minutesAfterStart;    // modification time within the shoot
};

using namespace std::string_view_literals;
// The literals are split after some escapes because a hex escape takes in all hex digits that
// follow: "\x10Exif" would read the E as part of the number. The sv suffix keeps the length, so
// the zero bytes inside do not end the header.
constexpr auto kJpeg =
    "\xFF\xD8\xFF\xE1\x00\x10"
    "Exif\x00\x00"sv;
constexpr auto kCr3 =
    "\x00\x00\x00\x18"
    "ftypcrx \x00\x00\x00\x01"
    "crx isom"sv;
constexpr auto kMp4 =
    "\x00\x00\x00\x18"
    "ftypmp42\x00\x00\x00\x00"
    "isommp42"sv;
constexpr auto kMov =
    "\x00\x00\x00\x14"
    "ftypqt  \x00\x00\x02\x00"
    "qt  "sv;

constexpr uint64_t kMB = 1000 * 1000;

// Media the listing must find.
const std::array kMedia = {
    SampleFile{"DCIM/100DEMO/IMG_0001.JPG", 3 * kMB + 412'345, kJpeg, 0},
    SampleFile{"DCIM/100DEMO/IMG_0002.JPG", 2 * kMB + 871'002, kJpeg, 3},
    SampleFile{"DCIM/100DEMO/IMG_0002.CR3", 22 * kMB + 301'777, kCr3, 3},
    SampleFile{"DCIM/100DEMO/IMG_0003.JPG", 4 * kMB + 95'120, kJpeg, 11},
    SampleFile{"DCIM/100DEMO/IMG_0003.CR3", 24 * kMB + 18'400, kCr3, 11},
    SampleFile{"DCIM/101DEMO/MVI_0004.MP4", 31 * kMB + 557'230, kMp4, 27},
    SampleFile{"DCIM/101DEMO/MVI_0005.MOV", 12 * kMB + 640'010, kMov, 42},
};

// What a card also holds and the listing must leave out: a text file that matches no format,
// a camera's print-order file, a hidden file and a dot folder with a picture in it.
const std::array kOthers = {
    SampleFile{"DCIM/100DEMO/NOTES.TXT", 0, "Shot list: harbour, market, tram.\n"sv, 0},
    SampleFile{"MISC/AUTPRINT.MRK", 0, "[HDR]\nGEN REV = 01.00\n"sv, 0},
    SampleFile{"DCIM/100DEMO/.IMG_0001.JPG", 4096, kJpeg, 0},
    SampleFile{".Trashes/501/IMG_0099.JPG", 2 * kMB, kJpeg, 0},
};

// Plausible bytes that do not compress away; the content itself means nothing.
void WriteSample(const fs::path& path, const SampleFile& sample) {
    // The card's folders come into being here, from the sample paths.
    fs::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(sample.header.data(), static_cast<std::streamsize>(sample.header.size()));
    // Seeding from the size gives the same bytes on each run and different bytes for samples of
    // different sizes. The state must not be zero, since the shifts below would then yield zeros
    // for ever.
    uint64_t state = 0x9E3779B97F4A7C15ull ^ sample.size;
    std::vector<uint64_t> block(1 << 15);
    // The header counts towards the size. A size of 0, or one below the header's length, leaves
    // just the header.
    uint64_t left = sample.size > sample.header.size() ? sample.size - sample.header.size() : 0;
    while (left > 0) {
        for (auto& word : block) {
            state ^= state << 13, state ^= state >> 7, state ^= state << 17;
            word = state;
        }
        // A block is 32,768 words of 8 bytes, 262,144 bytes. IMG_0001.JPG has 3,412,333 bytes left
        // after its 12-byte header: 13 full blocks, then a last chunk of 4,461.
        const uint64_t chunk = std::min<uint64_t>(left, block.size() * sizeof(uint64_t));
        file.write(reinterpret_cast<const char*>(block.data()),
                   static_cast<std::streamsize>(chunk));
        left -= chunk;
    }
    if (!file) {
        throw fs::filesystem_error("cannot write", path, std::make_error_code(std::errc::io_error));
    }
}

// The shoot began on 15 June 2024 at 10:12:05 local time.
void SetShootTime(const fs::path& path, int minutesAfterStart) {
    std::tm start{};
    start.tm_year = 2024 - 1900;
    // Months count from 0, so 5 is June.
    start.tm_mon = 5;
    start.tm_mday = 15;
    start.tm_hour = 10;
    start.tm_min = 12;
    start.tm_sec = 5;
    // A negative value lets mktime work out whether summer time applies on that day.
    start.tm_isdst = -1;
    // 42 minutes after the start adds 2,520 seconds, giving 10:54:05.
    const std::time_t seconds = std::mktime(&start) + minutesAfterStart * 60;
    // A failure here is dropped: the file then keeps the time it was written.
    std::error_code ignored;
    fs::last_write_time(
        path,
        std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(seconds))),
        ignored);
}

fs::path MakeTemporaryFolder() {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp needs the six trailing X and overwrites them in
    // place, so the string must be writable and holds the real name afterwards.
    std::string pattern =
        (fs::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") / "fxhost-demo-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw fs::filesystem_error("cannot create a temporary folder", fs::path(pattern),
                                   std::error_code(errno, std::generic_category()));
    }
    // TMPDIR may be relative, while the mount point made from this path has to be absolute.
    return fs::absolute(pattern);
}

}  // namespace

// Members are initialised in the order the class declares them, so base_ must stay first: the
// other two are built from it after the parameter has been moved away.
DemoCard::DemoCard(fs::path base)
    : base_(std::move(base)), card_(base_ / kDemoLabel), systemRoot_(base_ / "sysroot") {}

DemoCard::~DemoCard() {
    std::error_code ignored;
    fs::remove_all(base_, ignored);
}

std::unique_ptr<DemoCard> DemoCard::Build() {
    // The object takes the folder before anything is written into it, so an exception from a later
    // step still removes it. The constructor is private, which rules out make_unique.
    std::unique_ptr<DemoCard> demo(new DemoCard(MakeTemporaryFolder()));
    for (const auto& sample : kMedia) {
        WriteSample(demo->card_ / sample.path, sample);
        SetShootTime(demo->card_ / sample.path, sample.minutesAfterStart);
        ++demo->mediaFiles_;
        // Adds the table's size, which equals the file's size as long as it is not below the
        // header's length. The seven samples come to 100,895,884 bytes.
        demo->mediaBytes_ += sample.size;
    }
    for (const auto& sample : kOthers) WriteSample(demo->card_ / sample.path, sample);
    WriteSystemRoot(demo->systemRoot_, {{.mountPoint = demo->card_.string(),
                                         .disk = "sdz",
                                         .partition = "sdz1",
                                         .label = kDemoLabel}});
    return demo;
}
