// RunLog: the ordered lines a run reports. The window's log box, standard
// output and tests each provide one. A text holding CR LF shows as several
// lines; the empty text appends an empty line.
//
// Beside the log, a run warns of what it cannot do as its change list says
// (record_checks.h): each warning names a place (the change list and a line
// number, "<path>:<line>", or the target's path) and what is wrong, in
// UTF-8. Warnings are no log lines: the program writes them to standard
// error; a log that has no use for them ignores them.

#ifndef ENGINE_RUN_LOG_H_
#define ENGINE_RUN_LOG_H_

#include <string_view>

namespace engine {

class RunLog {
 public:
  virtual ~RunLog() = default;
  virtual void Append(std::string_view line) = 0;
  virtual void Clear() = 0;
  virtual void Warn(std::string_view /*place*/, std::string_view /*what*/) {}
};

}  // namespace engine

#endif  // ENGINE_RUN_LOG_H_
