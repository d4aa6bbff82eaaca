/*
 * Reads the system time and converts tm's year since 1900 and zero-based month.
 */
#include "platform/posix_clock.h"

#include <time.h>

namespace platform {

Date PosixClock::LocalDate() const {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace platform
