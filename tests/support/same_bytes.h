// SameBytes: compares two byte strings whole, for contents too large to
// print: when they differ, the failure says their sizes and where they
// first differ, with a few bytes of each from there.

#ifndef TESTS_SUPPORT_SAME_BYTES_H_
#define TESTS_SUPPORT_SAME_BYTES_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace testing_support {

inline ::testing::AssertionResult SameBytes(std::string_view expected,
                                            std::string_view actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  size_t at = static_cast<size_t>(
      std::mismatch(expected.begin(),
                    expected.begin() + std::min(expected.size(), actual.size()),
                    actual.begin())
          .first -
      expected.begin());
  auto near = [at](std::string_view bytes) {
    return ::testing::PrintToString(std::string(bytes.substr(at, 16)));
  };
  return ::testing::AssertionFailure()
         << "expected " << expected.size() << " bytes, got " << actual.size()
         << "; first difference at byte " << at << ": expected "
         << near(expected) << ", got " << near(actual);
}

}  // namespace testing_support

#endif  // TESTS_SUPPORT_SAME_BYTES_H_
