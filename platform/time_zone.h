// The system time zone as it stands at the moment of the call.
#pragma once

#include "platform/service.h"

class TimeZone {
  public:
    // Seconds east of Greenwich in force now, read afresh so a changed zone is seen at once.
    virtual long SecondsEastOfGmtNow() = 0;

  protected:
    ~TimeZone() = default;
};

template <>
TimeZone& Service<TimeZone>::System();
