// WholeContent: new content for a file that a test already holds whole, as
// one piece for the sink.

#ifndef TESTS_SUPPORT_WHOLE_CONTENT_H_
#define TESTS_SUPPORT_WHOLE_CONTENT_H_

#include <string_view>

#include "files/file_system.h"

namespace testing_support {

// `text` must outlive this object.
class WholeContent : public files::Content {
 public:
  explicit WholeContent(std::string_view text) : text_(text) {}
  void WriteTo(files::ContentSink& sink) const override { sink.Append(text_); }

 private:
  std::string_view text_;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_WHOLE_CONTENT_H_
