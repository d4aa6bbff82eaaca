// PosixClock: today's date in the local time zone, and the system's
// steady clock.

#ifndef PLATFORM_POSIX_CLOCK_H_
#define PLATFORM_POSIX_CLOCK_H_

#include "platform/clock.h"

namespace platform {

class PosixClock : public Clock {
 public:
  Date LocalDate() const override;
  time_point Now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace platform

#endif  // PLATFORM_POSIX_CLOCK_H_
