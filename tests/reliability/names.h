// The helpers of tests/support that every reliability test uses (running
// the program, temporary folders, files' bytes), by their short names in
// namespace reliability.

#ifndef TESTS_RELIABILITY_NAMES_H_
#define TESTS_RELIABILITY_NAMES_H_

#include "tests/support/program.h"
#include "tests/support/same_bytes.h"
#include "tests/support/temp_dir.h"

namespace reliability {

using testing_support::Exists;
using testing_support::Finish;
using testing_support::Launch;
using testing_support::ProgramSanitized;
using testing_support::ReadBytes;
using testing_support::RunProgram;
using testing_support::SameBytes;
using testing_support::TempDir;
using testing_support::TodayStamp;
using testing_support::WriteBytes;

}  // namespace reliability

#endif  // TESTS_RELIABILITY_NAMES_H_
