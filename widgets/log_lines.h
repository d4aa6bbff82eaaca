// Log lines: a text appended to a log shows as several lines where it holds
// CR LF. Every log view splits it the same way.

#ifndef WIDGETS_LOG_LINES_H_
#define WIDGETS_LOG_LINES_H_

#include <string_view>

namespace widgets {

// Calls `each` with every line of `text`, split at CR LF.
template <typename Each>
void ForEachLogLine(std::string_view text, Each each) {
  size_t start = 0;
  for (size_t crlf; (crlf = text.find("\r\n", start)) != text.npos;
       start = crlf + 2)
    each(text.substr(start, crlf - start));
  each(text.substr(start));
}

}  // namespace widgets

#endif  // WIDGETS_LOG_LINES_H_
