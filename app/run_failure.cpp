#include "app/run_failure.h"

#include "platform/display_text.h"
#include "platform/exception.h"
#include "platform/standard_streams.h"

namespace app {

RunFailure FailureOf(const std::string& target, const std::exception& failure) {
  const auto* file = dynamic_cast<const platform::Exception*>(&failure);
  bool has_path = file != nullptr && !file->path().empty();
  bool has_reason = file != nullptr && !file->reason().empty();
  return RunFailure{
      has_path ? file->path() : target,
      has_reason ? file->reason() : platform::DisplayText(failure.what())};
}

void WriteReason(std::FILE* stream, const std::string& target,
                 const std::exception& failure) {
  RunFailure line = FailureOf(target, failure);
  platform::WriteReasonLine(stream, line.path, line.reason);
}

}  // namespace app
