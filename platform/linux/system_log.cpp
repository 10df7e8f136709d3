#include <syslog.h>

#include <string>

#include "platform/system_log.h"

namespace {

class SyslogSystemLog final : public SystemLog {
  public:
    void Write(std::string_view line) override {
        const std::string text(line);
        // openlog would replace the host's own ident for the whole process; naming ourselves
        // in the message leaves it alone. The line is the argument of "%s", never the format.
        syslog(LOG_USER | LOG_NOTICE, "usbsource: %s", text.c_str());
    }
};

}  // namespace

template <>
SystemLog& Service<SystemLog>::System() {
    static SyslogSystemLog log;
    return log;
}
