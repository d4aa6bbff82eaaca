#include "app/json_document.h"

#include "platform/display_text.h"

namespace app {
namespace {

constexpr std::string_view kMark = "\"\\u0000";  // how the library writes one

// `text`, valid UTF-8, as the library escapes it inside a literal.
void AppendEscaped(std::string_view text, std::string& out) {
  if (text.empty()) return;
  std::string literal = nlohmann::json(std::string(text)).dump();
  out.append(literal, 1, literal.size() - 2);
}

}  // namespace

std::string ByteStringLiteral(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  size_t run = 0;  // the start of the valid text not yet escaped
  size_t i = 0;
  while (i < bytes.size()) {
    auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t length = platform::Utf8SequenceLength(bytes.substr(i));
    if (length > 0) {
      i += length;
      continue;
    }
    AppendEscaped(bytes.substr(run, i - run), out);
    out += "\\udc";
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
    run = ++i;
  }
  AppendEscaped(bytes.substr(run), out);
  out += '"';
  return out;
}

JsonDocument::Json JsonDocument::Bytes(std::string_view bytes) {
  bytes_.emplace_back(bytes);
  std::string mark(1, '\0');
  mark.append(std::to_string(bytes_.size() - 1));
  return mark;
}

std::string JsonDocument::Text(const Json& document) const {
  std::string dumped = document.dump();
  std::string out;
  out.reserve(dumped.size());
  size_t from = 0;
  for (;;) {
    size_t mark = dumped.find(kMark, from);
    if (mark == std::string::npos) break;
    size_t digits = mark + kMark.size();
    size_t end = dumped.find('"', digits);
    out.append(dumped, from, mark - from);
    out += ByteStringLiteral(
        bytes_[std::stoul(dumped.substr(digits, end - digits))]);
    from = end + 1;
  }
  out.append(dumped, from);
  return out;
}

}  // namespace app
