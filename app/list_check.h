// List check: "zeilomat --json --check WERTE.INI", the lines of a change
// list that a run would skip or apply otherwise than written
// (engine/change_list_check.h), as one JSON document on standard output,
// read as a run reads it. docs/zeilomat.1 describes the document.

#ifndef APP_LIST_CHECK_H_
#define APP_LIST_CHECK_H_

#include <cstdio>
#include <string>
#include <vector>

#include "files/file_system.h"

namespace app {

// Writes the document, one line, to `out`, unflushed. Returns the exit
// code: 0 the list was read (whatever it holds), 1 it could not be read
// (the reason also on `reasons`), 2 not exactly one argument.
int WriteListCheck(const std::vector<std::string>& arguments,
                   const std::string& current_directory,
                   files::FileSystem& file_system, std::FILE* out,
                   std::FILE* reasons);

}  // namespace app

#endif  // APP_LIST_CHECK_H_
