// PosixClock: today's date in the local time zone.

#ifndef PLATFORM_POSIX_CLOCK_H_
#define PLATFORM_POSIX_CLOCK_H_

#include "platform/clock.h"

namespace platform {

class PosixClock : public Clock {
 public:
  Date LocalDate() const override;
};

}  // namespace platform

#endif  // PLATFORM_POSIX_CLOCK_H_
