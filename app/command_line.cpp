#include "app/command_line.h"

#include "platform/path.h"

namespace app {
namespace {

std::string PathOf(const std::string& argument, int number,
                   const std::string& current_directory,
                   std::vector<std::string>& log_lines) {
  if (argument.size() <= kMaxArgumentLength) {
    std::string path = platform::AbsolutePath(argument, current_directory);
    if (path.size() <= platform::kMaxPathLength) return path;
  }
  log_lines.push_back("Argument " + std::to_string(number) +
                      " ist zu lang: ein Pfad darf h\xF6" "chstens " +
                      std::to_string(platform::kMaxPathLength) +
                      " Byte lang sein");
  return {};
}

std::vector<std::string> GivenArguments(
    const std::vector<std::string>& arguments) {
  std::vector<std::string> given;
  for (const std::string& argument : arguments)
    if (!argument.empty()) given.push_back(argument);
  return given;
}

}  // namespace

Request ReadRequest(const std::vector<std::string>& arguments) {
  std::vector<std::string> given = GivenArguments(arguments);
  if (given.size() != 1) return Request::kRun;
  if (given[0] == "--help" || given[0] == "-h") return Request::kHelp;
  if (given[0] == "--version") return Request::kVersion;
  return Request::kRun;
}

std::string HelpText() {
  return "Aufruf: zeilomat MY.INI WERTE.INI [-t]\n"
         "       zeilomat --help | -h | --version\n"
         "\n"
         "Zeilomat tr\xE4gt die \xC4nderungen aus WERTE.INI (je Zeile: Anker, "
         "TAB,\n"
         "Schl\xFCssel, TAB, Wert) in die INI-Datei MY.INI ein: ein fehlender "
         "Schl\xFCssel\n"
         "kommt unter den Anker, eine Zeile mit anderem Wert wird mit \"# \"\n"
         "auskommentiert und die neue folgt ihr. Die alte Datei bleibt als\n"
         "MY_JJJJ-MM-TT.INI erhalten.\n"
         "\n"
         "Zwei Argumente: ein Lauf, dann endet das Programm. Mit einem "
         "dritten\n"
         "Argument wartet das Fenster auf \"Start\"; ist es genau -t, wird "
         "nichts\n"
         "geschrieben. Ohne Display muss ein drittes Argument genau -t sein "
         "(ein\n"
         "Lauf, der nichts schreibt); jedes andere ist falsche Syntax.\n"
         "Das Protokoll geht auch auf die Standardausgabe. Bricht ein Lauf "
         "ab,\n"
         "steht der Grund in einer Zeile \"zeilomat: DATEI: GRUND\" auf der\n"
         "Standardfehlerausgabe.\n"
         "\n"
         "Exit-Codes ohne Fenster (mit Fenster immer 0):\n"
         "  0  der Lauf ist vollst\xE4ndig (-- Ende --)\n"
         "  1  der Lauf brach ab: eine Datei war nicht lesbar, oder das "
         "Schreiben\n"
         "     der Zieldatei schlug fehl\n"
         "  2  falsche Syntax (ohne Display auch ein drittes Argument "
         "au\xDF" "er -t);\n"
         "     nichts wurde gelesen oder geschrieben\n"
         "  3  das Protokoll konnte nicht vollst\xE4ndig auf die "
         "Standardausgabe\n"
         "     geschrieben werden\n"
         "\n"
         "Alles Weitere: man zeilomat\n";
}

std::string VersionText() {
  return std::string("zeilomat ") + ZEILOMAT_VERSION + "\n";
}

CommandLine ReadCommandLine(const std::vector<std::string>& arguments,
                            const std::string& current_directory,
                            bool with_window) {
  std::vector<std::string> given = GivenArguments(arguments);
  CommandLine result;
  if (given.size() < 2 ||
      (!with_window && given.size() > 2 && given[2] != "-t")) {
    result.hide_start = true;
    result.log_lines.push_back("Falsche Syntax");
    return result;
  }
  result.settings.TargetPath =
      PathOf(given[0], 1, current_directory, result.log_lines);
  result.settings.ChangeListPath =
      PathOf(given[1], 2, current_directory, result.log_lines);
  if (!result.log_lines.empty()) {
    // A path was refused: as with wrong syntax, no run can start.
    result.settings = {};
    result.hide_start = true;
    return result;
  }
  result.show_paths = true;
  if (given.size() == 2) {
    result.settings.AutoRun = true;
    result.hide_start = true;
    return result;
  }
  result.settings.TestMode = given[2] == "-t";
  if (result.settings.TestMode)
    result.log_lines.push_back(
        "Test-Modus: es werden keine \xC4nderungen geschrieben !\r\n");
  return result;
}

}  // namespace app
