// RunSettings: what the command line decided; filled once at start-up and
// only read afterwards.

#ifndef ENGINE_RUN_SETTINGS_H_
#define ENGINE_RUN_SETTINGS_H_

#include <string>

namespace engine {

struct RunSettings {
  std::string TargetPath;      // absolute, or empty when not given
  std::string ChangeListPath;  // absolute, or empty when not given
  bool AutoRun = false;
  bool TestMode = false;
};

}  // namespace engine

#endif  // ENGINE_RUN_SETTINGS_H_
