#include "engine/run_report.h"

namespace engine {

std::string_view OutcomeName(RecordOutcome outcome) {
  switch (outcome) {
    case RecordOutcome::kAdded:
      return "added";
    case RecordOutcome::kChanged:
      return "changed";
    case RecordOutcome::kSame:
      return "same";
    case RecordOutcome::kNoAnchor:
      return "no_anchor";
    case RecordOutcome::kSkipped:
      break;
  }
  return "skipped";
}

std::string_view WarningCode(WarningKind kind) {
  switch (kind) {
    case WarningKind::kNoAnchor:
      return "no_anchor";
    case WarningKind::kKeyNeverFound:
      return "key_never_found";
    case WarningKind::kBelowHeader:
      return "below_header";
    case WarningKind::kBackupSkipped:
      return "backup_skipped";
    case WarningKind::kBackupStillRead:
      return "backup_still_read";
    case WarningKind::kForeignOwner:
      break;
  }
  return "foreign_owner";
}

std::string_view LineEndName(LineEnd end) {
  return end == LineEnd::kLf ? "LF" : "CRLF";
}

}  // namespace engine
