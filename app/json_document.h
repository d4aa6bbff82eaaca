// JsonDocument: a JSON document that nlohmann::json builds and writes, in
// which byte strings (paths, sections, keys, values, file texts) keep every
// byte: valid UTF-8 stays as it is, and every other byte b becomes the code
// point U+DC00+b, written "\udcXX" (what Python's "surrogateescape" decodes
// back to the same bytes). The library writes only valid UTF-8, so a byte
// string goes into the document as a mark that Text replaces with its
// literal; a mark starts with a NUL, which no other string of the document
// may hold.

#ifndef APP_JSON_DOCUMENT_H_
#define APP_JSON_DOCUMENT_H_

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace app {

class JsonDocument {
 public:
  using Json = nlohmann::ordered_json;

  // A value that stands for `bytes` in this document.
  Json Bytes(std::string_view bytes);

  // `document` as one line of JSON, without a line break.
  std::string Text(const Json& document) const;

 private:
  std::vector<std::string> bytes_;
};

// The JSON string literal of `bytes`, quotes included.
std::string ByteStringLiteral(std::string_view bytes);

}  // namespace app

#endif  // APP_JSON_DOCUMENT_H_
