// RunLog: the ordered lines a run reports. The window's log box, standard
// output and tests each provide one. A text holding CR LF shows as several
// lines; the empty text appends an empty line.

#ifndef ENGINE_RUN_LOG_H_
#define ENGINE_RUN_LOG_H_

#include <string_view>

namespace engine {

class RunLog {
 public:
  virtual ~RunLog() = default;
  virtual void Append(std::string_view line) = 0;
  virtual void Clear() = 0;
};

}  // namespace engine

#endif  // ENGINE_RUN_LOG_H_
