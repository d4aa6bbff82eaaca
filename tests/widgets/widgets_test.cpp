/*
 * Checks the widgets layer without a display: the closing period of error texts, the memo's line
 * breaks, and a handler's exception. The headless toolkit writes errors to the stream it is given,
 * so the last test reads them back from a temporary file.
 */
#include "widgets/widgets.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/exception.h"
#include "tests/support/temp_dir.h"
#include "widgets/headless/headless_toolkit.h"

namespace widgets {
namespace {

TEST(ErrorBoxText, AddsPeriodUnlessEmptyOrEndingInPeriodOrBelow) {
  struct Case {
    std::string message;
    std::string expected;
  };
  // The last byte's value decides: space and '-' lie below '.', while '/' and '1' lie above it. F6
  // in the last case counts as above only when compared as unsigned.
  const Case kCases[] = {
      {"Datei /a kann nicht erstellt werden", "Datei /a kann nicht erstellt werden."},
      {"", ""},
      {"Fertig.", "Fertig."},
      {"Ende -", "Ende -"},
      {"Ende ", "Ende "},
      {"Zahl 1", "Zahl 1."},
      {"Pfad /", "Pfad /."},
      {"ge\xF6", "ge\xF6."},
  };
  for (const Case& c : kCases) EXPECT_EQ(c.expected, ErrorBoxText(c.message)) << c.message;
}

TEST(HeadlessMemo, AppendsEachLineOnItsOwnLine) {
  HeadlessToolkit toolkit(stderr);
  std::unique_ptr<FormPeer> form = toolkit.NewForm({0, 0, 10, 10}, "F");
  std::unique_ptr<TMemo> memo = form->AddMemo({0, 0, 10, 10});
  memo->Append("");
  memo->Append("a\r\nb");
  memo->Append("c");
  EXPECT_EQ("\na\nb\nc\n", memo->Text());
  memo->Clear();
  EXPECT_EQ("", memo->Text());
}

TEST(TApplication, ShowsErrorThatLeavesAHandlerAndGoesOn) {
  std::FILE* errors = std::tmpfile();
  HeadlessToolkit toolkit(errors);
  TApplication application(toolkit);
  application.set_title("Zeilomat");
  bool after = false;
  application.Dispatch(
      [] { throw platform::Exception("Stream-Write-Fehler"); });
  // Gets to run only if the first Dispatch kept the exception to itself.
  application.Dispatch([&] { after = true; });
  EXPECT_EQ("Stream-Write-Fehler.\n", testing_support::StreamBytes(errors));
  EXPECT_TRUE(after);
  std::fclose(errors);
}

}  // namespace
}  // namespace widgets
