// Clock: the local calendar date. PosixClock is the real one; tests pass a
// fixed date.

#ifndef PLATFORM_CLOCK_H_
#define PLATFORM_CLOCK_H_

namespace platform {

struct Date {
  int year;
  int month;  // 1 to 12
  int day;    // 1 to 31
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Date LocalDate() const = 0;
};

class FixedClock : public Clock {
 public:
  explicit FixedClock(Date date) : date_(date) {}
  Date LocalDate() const override { return date_; }

 private:
  Date date_;
};

}  // namespace platform

#endif  // PLATFORM_CLOCK_H_
