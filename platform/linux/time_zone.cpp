#include <ctime>

#include "platform/time_zone.h"

namespace {

class LinuxTimeZone final : public TimeZone {
  public:
    long SecondsEastOfGmtNow() override {
        // localtime_r need not look at TZ again; tzset makes it do so.
        tzset();
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        if (localtime_r(&now, &local) == nullptr)
            return 0;
        return local.tm_gmtoff;
    }
};

}  // namespace

template <>
TimeZone& Service<TimeZone>::System() {
    static LinuxTimeZone zone;
    return zone;
}
