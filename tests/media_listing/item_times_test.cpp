/*
 * Checks that modification times reach the host unchanged by the local time zone. Files are given
 * known times and listed under a zone with summer time. Each time is then read twice, from the
 * record that Next fills and from the item's GetTime.
 */
#include <gtest/gtest.h>
#include <sys/time.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "media/create_media_enumerator.h"
#include "tests/media_listing/listing_support.h"
#include "tests/support/temp_dir.h"
#include "text/transcode.h"

namespace {

// Sets the zone for the test and puts the previous one back.
class ScopedZone {
  public:
    explicit ScopedZone(const char* zone) {
        // The old value is copied before setenv, which may invalidate the pointer that getenv
        // returned.
        if (const char* old = std::getenv("TZ"))
            previous_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedZone() {
        if (previous_.empty())
            unsetenv("TZ");
        else
            setenv("TZ", previous_.c_str(), 1);
        // The C library takes over the changed TZ only when tzset is called.
        tzset();
    }

  private:
    std::string previous_;
};

void SetModificationTime(const std::string& path, time_t seconds, suseconds_t microseconds) {
    // utimes takes the access time first and the modification time second; both get the same
    // value.
    const timeval times[2] = {{seconds, microseconds}, {seconds, microseconds}};
    ASSERT_EQ(utimes(path.c_str(), times), 0) << path;
}

// The record and the item carry the modification time in whole seconds since 1970, taken
// straight from the file system whatever the local zone says.
TEST(ItemTimes, WholeSecondsOfTheModificationTime) {
    ScopedZone zone("Europe/Berlin");
    struct Case {
        const char* name;
        time_t seconds;
        suseconds_t microseconds;
    };
    // The two 0230 files are 3600 seconds apart but show the same local clock time, so a detour
    // through local time could not keep them apart. The negative time, -34560000, needs a signed
    // type all the way.
    const std::vector<Case> cases = {
        {"fraction.jpg", 1700000142, 750000},  // .750 is dropped
        {"summer-0230.jpg", 1729989000, 0},    // 2024-10-27 02:30 CEST, first pass
        {"winter-0230.jpg", 1729992600, 0},    // 02:30 CET, the repeated hour
        {"before-1970.jpg", -86400 * 400, 0}, {"epoch.jpg", 0, 0},
    };
    TempDir root;
    for (const Case& c : cases) {
        const auto path = root.WriteFile(c.name, "x");
        SetModificationTime(path.string(), c.seconds, c.microseconds);
    }
    DeclareFormats({{u"jpg", 1}});
    IEnumMediaItem* listing = nullptr;
    ASSERT_EQ(CreateMediaItemEnumerator(eMediaItemFile, FromUtf8(root.str()), &listing), FX_OK);
    // Counts the files found, so that one missing from the listing fails the test. Files are
    // looked up by name because their order in the directory is not known.
    size_t matched = 0;
    for (;;) {
        CPropMediaItem record = EmptyRecord();
        if (listing->Next(&record.header) != FX_OK)
            break;
        void* out = nullptr;
        ASSERT_TRUE(record.itemObject->QueryInterface(kIidMediaItemProperties, &out));
        auto* properties = static_cast<IMediaItemProperties*>(out);
        long long itemTime = 0;
        EXPECT_EQ(properties->GetTime(itemTime), FX_OK);
        for (const Case& c : cases) {
            const std::string name(c.name);
            // The names are plain ASCII, so widening each byte gives the right UTF-16 text.
            if (Text(record.itemName) == std::u16string(name.begin(), name.end())) {
                EXPECT_EQ(record.itemTime, c.seconds) << c.name;
                EXPECT_EQ(itemTime, c.seconds) << c.name;
                ++matched;
            }
        }
        properties->Release();
        record.itemObject->Release();
    }
    EXPECT_EQ(matched, cases.size());
    EXPECT_EQ(listing->Release(), 0);
}

}  // namespace
