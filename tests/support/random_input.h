// Random targets and change records for the differential tests: every
// kind of line break, blanks, comments, "#" in values, key lines without
// "=", missing anchors, keys that can never be found, headers written as
// keys. A seed gives the same input with every standard library.

#ifndef TESTS_SUPPORT_RANDOM_INPUT_H_
#define TESTS_SUPPORT_RANDOM_INPUT_H_

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// A small generator of our own.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15u + 1) {}
  std::uint64_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  size_t Below(size_t n) { return static_cast<size_t>(Next() % n); }
  bool OneIn(size_t n) { return Below(n) == 0; }
  template <typename T>
  const T& Pick(const std::vector<T>& choices) {
    return choices[Below(choices.size())];
  }

 private:
  std::uint64_t state_;
};

struct Record {
  std::string section;
  std::string key;
  std::string value;
};

// Key parts that recur: headers, ordinary keys (which also serve as
// anchors), a header written as a key, a blank inside, a semicolon, a
// non-ASCII byte.
inline const std::vector<std::string> kKeys = {
    "[A]", "[B]", "[Net]", "Port", "Host", "a", "x", "P o", ";Port", "Stra\xdf" "e"};
inline const std::vector<std::string> kValues = {"1", "2", "80", "", "a=b#c", " 1",
                                          "x\ty"};
inline const std::vector<std::string> kPads = {"", "", "", " ", "  ", "\t"};
inline const std::vector<std::string> kBreaks = {"\r\n", "\r\n", "\n", "\r", "\n\r"};

inline std::string RandomLine(Random& random) {
  switch (random.Below(10)) {
    case 0:
    case 1:
      return random.Pick(kPads) + "[" + random.Pick(std::vector<std::string>{
                                            "A", "B", "Net"}) +
             "]" + random.Pick(kPads) +
             (random.OneIn(4) ? std::string("# main") : std::string());
    case 2:
    case 3:
    case 4:
      return random.Pick(kPads) + random.Pick(kKeys) + random.Pick(kPads) + "=" +
             random.Pick(kPads) + random.Pick(kValues) +
             (random.OneIn(5) ? std::string(" # web") : std::string());
    case 5:
      return random.Pick(kKeys) + "=" + random.Pick(kValues);
    case 6:
      return random.Pick(kPads) + random.Pick(kKeys) + random.Pick(kPads);
    case 7:
      return random.Pick(std::vector<std::string>{
          "# Port=1", "#", "   # x", "=x", "a#b=c", "Port # note = 2", "",
          "  ", "\x01", "[A]=1", "Port=1=2"});
    default:
      return random.Pick(kKeys) + "=" + random.Pick(kValues) + random.Pick(kPads);
  }
}

// Anchors include missing ones and ones with a blank; keys include texts
// that can never equal a key part ("Port ", "a#b", "k=v"), which are then
// added again by every record that names them.
inline Record RandomRecord(Random& random) {
  static const std::vector<std::string> kSections = {
      "[A]", "[A]", "[B]", "[Net]", "[Z]", "Port", "a", "Host", "[A] ", "P o"};
  static const std::vector<std::string> kRecordKeys = {
      "Port", "Port", "Host", "a", "x", "Port ", " Port", "a#b", "k=v",
      "[A]", "[B]", "P o", ";Port", "Stra\xdf" "e", "new", "Port #"};
  return {random.Pick(kSections), random.Pick(kRecordKeys),
          random.Pick(kValues)};
}

inline std::string RandomText(Random& random) {
  std::string text;
  size_t count = random.Below(30);
  for (size_t i = 0; i < count; ++i) {
    text += RandomLine(random);
    if (i + 1 < count || random.OneIn(2)) text += random.Pick(kBreaks);
  }
  if (random.OneIn(40) && !text.empty())
    text.insert(random.Below(text.size()), 1, '\0');
  return text;
}

}  // namespace testing_support

#endif  // TESTS_SUPPORT_RANDOM_INPUT_H_
