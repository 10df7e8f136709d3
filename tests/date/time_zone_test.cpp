#include "platform/time_zone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "media/calendar_date.h"
#include "media/cusb_enum_media_item.h"

namespace {

// Sets TZ for one test and puts the process's zone back afterwards. POSIX zone strings need
// no zone database: "STD-1" is one hour east of Greenwich.
class SystemZone : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const char* tz = std::getenv("TZ"))
            saved_ = tz;
    }
    void TearDown() override {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    static void Use(const char* tz) { setenv("TZ", tz, 1); }
    static long Offset() { return Service<TimeZone>::Get().SecondsEastOfGmtNow(); }

  private:
    std::optional<std::string> saved_;
};

TEST_F(SystemZone, OffsetIsPositiveEastOfGreenwich) {
    struct Case {
        const char* tz;
        long offset;
    };
    const Case cases[] = {{"GMT0", 0}, {"STD-1", 3600}, {"EST5", -18000}, {"JST-9", 32400}};
    for (const Case& c : cases) {
        Use(c.tz);
        EXPECT_EQ(Offset(), c.offset) << c.tz;
    }
}

// The exported member reads the zone at each call: a change of TZ between two calls is seen
// by the second. It reads nothing of the enumerator it is called on.
TEST_F(SystemZone, ExportedConversionReadsTheZoneAtEachCall) {
    CUSBEnumMediaItem enumerator(eMediaItemFile, UString());
    UTCDateTime time = {0, 3600, 32768};
    Use("GMT0");
    const CalendarDate atGmt = enumerator.UTCTimeToNSCalendarDate(&time);
    Use("STD-1");
    const CalendarDate oneHourEast = enumerator.UTCTimeToNSCalendarDate(&time);
    const double at1904OneAm = 3600.5 - 2082844800;  // 1904-01-01T01:00:00.5Z
    EXPECT_EQ(atGmt.SecondsSince1970(), at1904OneAm);
    EXPECT_EQ(oneHourEast.SecondsSince1970(), at1904OneAm + 3600);
    // A copy: the record is packed, and a reference to its field would be misaligned.
    const unsigned int lowSeconds = time.lowSeconds;
    EXPECT_EQ(lowSeconds, 3600u);  // the record is only read
}

}  // namespace
