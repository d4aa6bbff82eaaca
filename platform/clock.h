// Clock: the local calendar date, and time that only goes forward for how
// long something takes. PosixClock is the real one; tests pass a fixed date
// and time that stands still, or time of their own.

#ifndef PLATFORM_CLOCK_H_
#define PLATFORM_CLOCK_H_

#include <chrono>

namespace platform {

struct Date {
  int year;
  int month;  // 1 to 12
  int day;    // 1 to 31
};

class Clock {
 public:
  using time_point = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;
  virtual Date LocalDate() const = 0;
  virtual time_point Now() const = 0;
};

class FixedClock : public Clock {
 public:
  explicit FixedClock(Date date) : date_(date) {}
  Date LocalDate() const override { return date_; }
  time_point Now() const override { return {}; }

 private:
  Date date_;
};

}  // namespace platform

#endif  // PLATFORM_CLOCK_H_
