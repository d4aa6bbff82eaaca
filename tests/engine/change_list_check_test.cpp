#include "engine/change_list_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

std::vector<std::string> Codes(std::string_view text) {
  std::vector<std::string> codes;
  for (const ListProblem& problem : CheckChangeList(text))
    codes.push_back(std::to_string(problem.line) + " " +
                    std::string(ListProblemCode(problem.kind)));
  return codes;
}

TEST(CheckChangeList, NamesEachLineARunWouldSkipOrApplyOtherwise) {
  struct Case {
    std::string text;
    std::vector<std::string> codes;
  };
  const Case kCases[] = {
      {"[N]\tk\t1\n[N]\tk\t\t\n[N]\tk\t\n\n  \n# comment\r\n", {}},
      {"[N] k 1\n", {"1 no_tab"}},
      {"x\r\n\t[N]\tk\t1\n", {"1 no_tab", "2 leading_tab"}},
      {"[N]\t\t1\n", {"1 empty_key"}},
      {"[N]\tk\n", {"1 no_value"}},
      {"[N]\tk\tv \n", {"1 value_trimmed"}},
      {"[N]\tk\ta\tb\n", {"1 value_tab"}},
      {" [N]\tk\t1\n", {"1 anchor_trimmed"}},
      {"[N]\tk \t\n[N]\tk \n",
       {"1 key_trimmed", "2 no_value", "2 key_trimmed"}},
      {"[N]#\tk=\t1\n", {"1 anchor_never_found", "1 key_never_found"}},
      {"[N]\t k\t1\r[N ]\tk\t1\r", {"1 key_never_found"}},
  };
  for (const Case& c : kCases) EXPECT_EQ(c.codes, Codes(c.text)) << c.text;
}

TEST(CheckChangeList, QuotesTheFieldInItsText) {
  std::vector<ListProblem> problems = CheckChangeList("[N]\tPort\n");
  ASSERT_EQ(1u, problems.size());
  EXPECT_EQ(
      "nach dem Schl\xC3\xBCssel \"Port\" folgt kein TAB: er wird ohne "
      "Wert gesetzt (ein TAB am Ende der Zeile meint das)",
      problems[0].text);
}

}  // namespace
}  // namespace engine
