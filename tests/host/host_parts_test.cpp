// fxhost's own pieces whose faults the end-to-end runs would hide or find only by chance.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <thread>

#include "host/card/card_identity.h"
#include "host/card/sysroot_writer.h"
#include "host/client/host_formats.h"
#include "host/client/utf16_text.h"
#include "host/console/progress_line.h"
#include "host/import/import_plan.h"
#include "host/import/io_counters.h"
#include "tests/support/temp_dir.h"

namespace {

// PathBelowRoot gives the part of an item's path that is then used below the import folder. A path
// with "..", ".", a doubled slash or one at the end is refused and not tidied up, and the root
// itself has no part to give; a slash at the end of the root makes no difference.
TEST(FxhostPathBelowRoot, KeepsEveryDestinationInsideTheImportFolder) {
    struct Case {
        const char* item;
        const char* root;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"/media/CARD/DCIM/100/IMG_1.JPG", "/media/CARD", "DCIM/100/IMG_1.JPG"},
        {"/media/CARD/IMG_1.JPG", "/media/CARD/", "IMG_1.JPG"},
        {"/IMG_1.JPG", "/", "IMG_1.JPG"},
        {"/media/CARDX/IMG_1.JPG", "/media/CARD", std::nullopt},  // a sibling, not below
        {"/media/CARD", "/media/CARD", std::nullopt},
        {"/media/CARD/", "/media/CARD", std::nullopt},
        {"/media/CARD/../etc/passwd", "/media/CARD", std::nullopt},
        {"/media/CARD/DCIM/./IMG_1.JPG", "/media/CARD", std::nullopt},
        {"/media/CARD/DCIM//IMG_1.JPG", "/media/CARD", std::nullopt},
        {"/media/CARD//etc/passwd", "/media/CARD", std::nullopt},
        {"/media/CARD/DCIM/", "/media/CARD", std::nullopt},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(PathBelowRoot(row.item, row.root), row.expected)
            << row.item << " in " << row.root;
    }
}

// A list is accepted as a whole or refused as a whole: "jpg,,mp4" gives nothing although two of
// its entries are good. Blanks around an entry and a leading dot are dropped.
TEST(FxhostFormats, ParsesListsAndRefusesWhatTheRecordCannotHold) {
    struct Case {
        const char* list;
        std::vector<std::pair<std::u16string, MediaType>> expected;  // empty: refused
    };
    const Case cases[] = {
        {"jpg,CR3, mp4",
         {{u"jpg", MediaType::Image}, {u"CR3", MediaType::Raw}, {u"mp4", MediaType::Video}}},
        {".jpg", {{u"jpg", MediaType::Image}}},
        {"xyz,jpg", {{u"xyz", MediaType::Other}, {u"jpg", MediaType::Image}}},
        {"abcdefg", {{u"abcdefg", MediaType::Other}}},  // 7 units: the most a record holds
        {"abcdefgh", {}},
        {"tar.gz", {}},
        {"jpg,,mp4", {}},
        {"", {}},
        {"\xff", {}},
        {"j*g", {}},
        {"IMG_*", {}},
    };
    for (const auto& row : cases) {
        std::string error;
        const auto formats = ParseFormats(row.list, error);
        // An empty expectation stands for refusal, which must also leave a message. `formats`
        // holds no value then, so the row ends here.
        if (row.expected.empty()) {
            EXPECT_FALSE(formats) << row.list;
            EXPECT_NE(error.find("bad format"), std::string::npos) << row.list;
            continue;
        }
        ASSERT_TRUE(formats) << row.list << ": " << error;
        ASSERT_EQ(formats->size(), row.expected.size()) << row.list;
        for (std::size_t i = 0; i < row.expected.size(); ++i) {
            // Order and spelling stay as typed: CR3 keeps its capitals and is still known as Raw.
            EXPECT_EQ((*formats)[i].extension, row.expected[i].first) << row.list;
            EXPECT_EQ((*formats)[i].type, row.expected[i].second) << row.list;
        }
    }
    // "*" takes every file, and a known extension keeps its type: it is declared first.
    std::string error;
    const auto every = ParseFormats("xyz,*", error);
    ASSERT_TRUE(every) << error;
    EXPECT_EQ(every->front().extension, u"xyz");
    EXPECT_EQ(every->back().extension, u"*");
    EXPECT_EQ(every->back().type, MediaType::Other);
    // jpg was not in the list: "*" brings the known formats with it, placed between xyz and "*",
    // so that a JPEG is an Image and not Other.
    const auto jpg = std::find_if(every->begin(), every->end(), [](const HostFormat& format) {
        return format.extension == u"jpg";
    });
    ASSERT_NE(jpg, every->end());
    EXPECT_EQ(jpg->type, MediaType::Image);
    for (const auto& format : DefaultFormats()) {
        EXPECT_LE(format.extension.size(), kMaxExtensionUnits);
        const auto type = static_cast<unsigned int>(format.type);
        EXPECT_TRUE(type != 8 && type != 16 && type != 0x10000000) << "a kind bit as a type";
    }
}

TEST(FxhostSystemRoot, EscapesMountPointsAndLabelsAsTheSystemDoes) {
    // Blanks separate the fields of a mount table, so these characters become a backslash and
    // three octal digits: a space is 32, octal 040; a backslash 92, octal 134; a tab 9, octal 011.
    EXPECT_EQ(EscapeMountField("/tmp/my card\\x\tend"), "/tmp/my\\040card\\134x\\011end");
    EXPECT_EQ(EscapeLabel("MY_CARD"), "MY_CARD");
    // Labels use hexadecimal instead, \x20 for the space and \x2f for the slash, which could not
    // stand in a file name.
    EXPECT_EQ(EscapeLabel("MY CARD/1"), "MY\\x20CARD\\x2f1");
}

// The first mount point is the beginning of the second, so a lookup that compared only the
// beginning could return the wrong volume's serial. What cannot be found gives an empty serial and
// no error, even when the system root itself is missing.
TEST(FxhostCardIdentity, FindsTheSerialOfTheVolumeMountedAtAPath) {
    TempDir root;
    WriteSystemRoot(root.path(), {{.mountPoint = "/media/u/EOS DIGITAL",
                                   .disk = "sdb",
                                   .partition = "sdb1",
                                   .label = "EOS DIGITAL",
                                   .serial = "1A2B-3C4D"},
                                  {.mountPoint = "/media/u/EOS DIGITAL1",
                                   .disk = "sdc",
                                   .partition = "sdc1",
                                   .label = "EOS DIGITAL"}});
    EXPECT_EQ(VolumeSerial(root.str(), "/media/u/EOS DIGITAL"), "1A2B-3C4D");
    EXPECT_EQ(VolumeSerial(root.str(), "/media/u/EOS DIGITAL1"), "") << "no by-uuid link";
    EXPECT_EQ(VolumeSerial(root.str(), "/media/u/OTHER"), "") << "not mounted";
    EXPECT_EQ(VolumeSerial((root.path() / "none").string(), "/media/u/EOS DIGITAL"), "");
}

TEST(FxhostUtf16, RoundTripsAndRefusesMalformedText) {
    // The camera lies above U+FFFF: four bytes in UTF-8, and two units, a surrogate pair, in
    // UTF-16.
    EXPECT_EQ(ToUtf16("Fotos \xC3\xA9t\xC3\xA9 \xF0\x9F\x93\xB7"), u"Fotos été 📷");
    EXPECT_EQ(ToUtf8(u"Fotos été 📷"), "Fotos \xC3\xA9t\xC3\xA9 \xF0\x9F\x93\xB7");
    // In turn: a sequence cut short, an overlong slash, an encoded surrogate, a value past
    // U+10FFFF, and a byte that UTF-8 does not use.
    for (const char* bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "a\xFF"}) {
        EXPECT_FALSE(ToUtf16(bad)) << bad;
    }
    // In this direction malformed text is not refused: a lone surrogate becomes U+FFFD, the
    // replacement character.
    EXPECT_EQ(ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
    const unsigned short full[3] = {'a', 'b', 'c'};
    EXPECT_EQ(FromField(full, 3), u"abc") << "a field without its zero stops at its end";
}

TEST(FxhostProgress, LineShowsFilesBytesThroughputAndTimeLeft) {
    // 50 MB in 2 seconds is 25 MB/s; the 100 MB left take another 4 seconds, shown as 0:04.
    const std::string line = FormatProgressLine({.filesDone = 2,
                                                 .filesTotal = 5,
                                                 .bytesDone = 50'000'000,
                                                 .bytesCopied = 50'000'000,
                                                 .bytesTotal = 150'000'000,
                                                 .elapsedSeconds = 2.0});
    EXPECT_EQ(line, "2/5 files  50.0 MB / 150.0 MB  25.0 MB/s  0:04 left");
}

// A copy's progress is its own thread's writes: what other threads write meanwhile (a
// server's answers, the progress line) does not move it.
TEST(FxhostIoCounters, CountsOneThreadsWritesApartFromTheOthers) {
    FILE* sink = std::fopen("/dev/null", "w");
    ASSERT_NE(sink, nullptr);
    // ::write goes straight to the descriptor, past the buffer of `sink`, so the bytes are counted
    // at once and for the calling thread. /dev/null takes any amount without using space.
    auto write = [sink](std::size_t bytes) {
        const std::string block(bytes, 'x');
        ::write(fileno(sink), block.data(), block.size());
    };
    // The kernel's id of this thread. Without an argument ReadWrittenBytes counts for the whole
    // process.
    const pid_t self = gettid();
    const auto before = ReadWrittenBytes(self), processBefore = ReadWrittenBytes();
    ASSERT_TRUE(before && processBefore);
    // Joined before the second reading, so the 3,000,000 bytes are certainly written by then.
    std::thread([&] { write(3'000'000); }).join();
    write(100'000);
    const auto after = ReadWrittenBytes(self), processAfter = ReadWrittenBytes();
    ASSERT_TRUE(after && processAfter);
    // Its own block, and at most the few bytes a runtime writes beside (the sanitizers do).
    EXPECT_GE(*after - *before, 100'000u);
    // This thread wrote 100,000 bytes. Had the other thread's been counted with them, the
    // difference would be at least 3,100,000, as it is for the process.
    EXPECT_LT(*after - *before, 200'000u);
    EXPECT_GE(*processAfter - *processBefore, 3'100'000u);
    std::fclose(sink);
}

}  // namespace
