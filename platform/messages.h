// Every text the program shows or writes for a person to read, in one
// place, in two encodings. The program's own texts (the window, the command
// line's answers, the log, the error box) are Windows-1252, the program's
// code page; every view turns them into UTF-8 on the way out
// (platform/display_text.h). The reasons and warnings on standard error are
// UTF-8, like the system's own error texts they stand beside. Each group
// below says which it holds. Texts with a value in them are built by plain
// concatenation, never from a format string: a path may hold "%s" or "%n".

#ifndef PLATFORM_MESSAGES_H_
#define PLATFORM_MESSAGES_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace messages {

// The window (Windows-1252).
inline constexpr const char* kTitle = "Zeilomat";
inline constexpr const char* kStartButton = "Start";
inline constexpr const char* kTargetLabel = "Pfad: my.ini";
inline constexpr const char* kChangeListLabel = "Pfad: werte.ini";
inline constexpr const char* kOkButton = "OK";

// The command line (Windows-1252): the usage line goes to standard error,
// help and version to standard output, the rest to the log.
inline constexpr const char* kUsage = "Aufruf: zeilomat MY.INI WERTE.INI [-t]\n";
inline constexpr const char* kHelp =
    "       zeilomat --json [--diff] MY.INI WERTE.INI [-t]\n"
    "       zeilomat [--json [--diff]] --revert [-t] MY.INI WERTE.INI "
    "[SICHERUNG]\n"
    "       zeilomat --help | -h | --version\n"
    "\n"
    "Zeilomat tr\xE4gt die \xC4nderungen aus WERTE.INI (je Zeile: Anker, "
    "TAB,\n"
    "Schl\xFCssel, TAB, Wert) in die INI-Datei MY.INI ein: ein fehlender "
    "Schl\xFCssel\n"
    "kommt unter den Anker, eine Zeile mit anderem Wert wird mit \"# \"\n"
    "auskommentiert und die neue folgt ihr. Die alte Datei bleibt als\n"
    "MY_JJJJ-MM-TT.INI erhalten, in einem Ordner *.d als MY_JJJJ-MM-TT.INI~,\n"
    "die Programme \xFC" "berspringen, die ihn ganz lesen. Jede Zeile endet\n"
    "danach wie die meisten Zeilen der Datei vorher: mit LF oder mit CR LF.\n"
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
    "Standardfehlerausgabe, als letzte. Zeilen von WERTE.INI, die nicht tun\n"
    "k\xF6nnen, was sie sagen, nennt dort je eine Zeile\n"
    "\"zeilomat: WERTE.INI:NR: ...\". Leere Argumente z\xE4hlen mit.\n"
    "Mit --json (ohne Fenster) steht statt des Protokolls ein JSON-Dokument\n"
    "auf der Standardausgabe: was der Lauf je Zeile von WERTE.INI tat.\n"
    "Ein erstes Argument, das mit -- beginnt, ist immer eine Option; eine\n"
    "Datei dieses Namens wird als ./--NAME angegeben.\n"
    "\n"
    "--revert nimmt zur\xFC" "ck, was WERTE.INI an MY.INI \xE4nderte, und "
    "beh\xE4lt,\n"
    "was andere seither \xE4nderten; ohne SICHERUNG gilt die neueste "
    "Sicherung\n"
    "neben MY.INI. Der vorige Stand bleibt als MY_JJJJ-MM-TT_NN.INI "
    "erhalten.\n"
    "\n"
    "Exit-Codes ohne Fenster (mit Fenster immer 0):\n"
    "  0  der Lauf ist vollst\xE4ndig (-- Ende --)\n"
    "  1  der Lauf brach ab: eine Datei war nicht lesbar, oder das "
    "Schreiben\n"
    "     der Zieldatei schlug fehl (--revert: nichts wurde "
    "zur\xFC" "ckgenommen)\n"
    "  2  falsche Syntax (zu wenige Argumente, ein leeres erstes oder\n"
    "     zweites, ohne Display auch ein drittes au\xDF" "er -t);\n"
    "     nichts wurde gelesen oder geschrieben\n"
    "  3  das Protokoll konnte nicht vollst\xE4ndig auf die "
    "Standardausgabe\n"
    "     geschrieben werden\n"
    "\n"
    "Alles Weitere: man zeilomat\n";
inline std::string Version(std::string_view version) {
  return "zeilomat " + std::string(version) + "\n";
}
inline constexpr const char* kWrongSyntax = "Falsche Syntax";
inline std::string ArgumentTooLong(int number, size_t longest) {
  return "Argument " + std::to_string(number) +
         " ist zu lang: ein Pfad darf h\xF6" "chstens " +
         std::to_string(longest) + " Byte lang sein";
}
inline constexpr const char* kTestMode =
    "Test-Modus: es werden keine \xC4nderungen geschrieben !\r\n";

// The run's log (Windows-1252).
inline std::string TargetLineCount(size_t count) {
  return "Zeilen in my.ini = " + std::to_string(count);
}
inline std::string ChangeLineCount(long long count) {
  return "Zeilen in werte.ini = " + std::to_string(count);
}
inline constexpr const char* kEnd = "-- Ende --";
// A change's log line is its mark and the line it added.
inline constexpr std::string_view kAddedMark = "A: ";
inline constexpr std::string_view kModifiedMark = "M: ";

// The window's notes beside the run's log: what standard error says, the
// lock a run waits for and where the old bytes went. Their indent and first
// word set them apart from the log's lines; they stay in the log box and
// never go to standard output (Windows-1252; `shown` is the text standard
// error shows, UTF-8).
inline constexpr const char* kNoteIndent = "    ";
inline std::string NoteReason(std::string_view shown) {
  return kNoteIndent + std::string("Grund: ") + std::string(shown);
}
inline std::string NoteWarning(std::string_view shown) {
  return kNoteIndent + std::string("Hinweis: ") + std::string(shown);
}
inline std::string NoteWaiting(std::string_view path) {
  return kNoteIndent + std::string("Warten: Datei ") + std::string(path) +
         " ist von einem anderen Programm gesperrt";
}
inline std::string NoteBackupMade(std::string_view path) {
  return kNoteIndent + std::string("Sicherung: ") + std::string(path);
}
inline std::string NoteBackupKept(std::string_view path) {
  return kNoteIndent + std::string("Sicherung: ") + std::string(path) +
         " gab es heute schon; sie bleibt, wie sie war";
}

// Failures a run stops at, shown in the log and the error box
// (Windows-1252).
inline std::string CannotOpen(std::string_view path) {
  return "Datei " + std::string(path) + " kann nicht ge\xF6" "ffnet werden";
}
inline std::string CannotRead(std::string_view path) {
  return "Datei " + std::string(path) + " kann nicht gelesen werden";
}
inline std::string CannotCreate(std::string_view path) {
  return "Datei " + std::string(path) + " kann nicht erstellt werden";
}
inline constexpr const char* kStreamWriteError = "Stream-Write-Fehler";
inline constexpr const char* kOutOfMemory = "Zu wenig Arbeitsspeicher";
inline constexpr const char* kNoRandomNumbers =
    "Zufallszahlen nicht verf\xFC" "gbar";

// Standard error: why a run failed, as "zeilomat: <path>: <reason>" (UTF-8).
inline constexpr const char* kReasonPrefix = "zeilomat: ";
inline constexpr const char* kReasonSeparator = ": ";
// The program's own reasons, where it refused rather than the system.
inline constexpr const char* kReasonForeignLink =
    "ein Link auf dem Pfad geh\xC3\xB6rt einem anderen Benutzer";
// A name in a folder that others may write says nothing about who put it
// there, whoever owns it.
inline constexpr const char* kReasonLinkInSharedFolder =
    "ein Link auf dem Pfad liegt in einem Ordner, in dem auch ein anderer "
    "Benutzer Namen anlegen kann";
inline constexpr const char* kReasonNamesInSharedFolder =
    "die Datei hat mehrere Namen und liegt in einem Ordner, in dem auch ein "
    "anderer Benutzer Namen anlegen kann";
inline constexpr const char* kReasonBackupNameTaken =
    "der Name der Sicherung ist durch etwas belegt, das keine Sicherung ist";
inline constexpr const char* kReasonLockHeld =
    "ein anderes Programm hielt die Datei l\xC3\xA4nger als die Wartezeit gesperrt";
inline constexpr const char* kReasonTooLarge =
    "die Datei ist zu gro\xC3\x9F zum Lesen";
inline constexpr const char* kReasonNotRegular =
    "keine gew\xC3\xB6hnliche Datei";
inline constexpr const char* kReasonPathChanged =
    "der Pfad f\xC3\xBChrt nicht mehr zur gesperrten Datei";
inline constexpr const char* kReasonBackupElsewhere =
    "die Sicherung l\xC3\xA4ge in einem anderen Ordner als die Datei";
inline constexpr const char* kReasonWindowClosed =
    "das Fenster wurde geschlossen, w\xC3\xA4hrend der Lauf auf die Sperre "
    "wartete: der Lauf ist angehalten, nichts wurde geschrieben";
// A privileged run that could not give its new file the old one's owner
// and group.
inline std::string ReasonOwnerNotKept(unsigned long owner,
                                      unsigned long group) {
  return "die neue Datei kann nicht wie die alte Benutzer " +
         std::to_string(owner) + " und Gruppe " + std::to_string(group) +
         " geh\xC3\xB6ren (Dateien weitergeben darf nur root oder ein "
         "Prozess mit CAP_CHOWN)";
}
inline constexpr const char* kReasonNoRandomBytes =
    "der Zufallsgenerator des Systems lieferte keine Bytes";
// `offset` counts the file's bytes from 0.
inline std::string ReasonNulByte(unsigned long long offset) {
  return "ein NUL-Byte an Stelle " + std::to_string(offset) +
         " (ab 0 gez\xC3\xA4hlt): keine Textdatei";
}

// Standard error: a change record that cannot do what it says, as
// "zeilomat: <change list>:<line>: <what>", or the target's folder, as
// "zeilomat: <target>: <what>" (UTF-8; the texts quoted from the files are
// shown as any stream line is).
inline std::string WarningNoAnchor(std::string_view anchor) {
  return "der Anker \"" + std::string(anchor) +
         "\" steht in keiner Zeile; die Zeile \xC3\xA4ndert nichts";
}
inline std::string WarningKeyNeverFound(std::string_view key) {
  return "der Schl\xC3\xBCssel \"" + std::string(key) +
         "\" wird nie gefunden (\"#\" oder \"=\" darin oder ein Leer- oder "
         "Steuerzeichen am Rand): jeder Lauf f\xC3\xBCgt ihn neu ein";
}
inline std::string WarningBelowHeader(std::string_view key,
                                      std::string_view header) {
  return "der Schl\xC3\xBCssel \"" + std::string(key) +
         "\" steht erst unter " + std::string(header) +
         ", nach dem Abschnitt des Ankers; die Zeile wirkt dort";
}
// In a folder whose name ends in ".d": the backup, named with "~" at its
// end, and the day's backup made before that, which has none.
inline std::string WarningBackupSkipped(std::string_view backup) {
  return "der Ordner endet auf \".d\": die Sicherung hei\xC3\x9Ft " +
         std::string(backup) +
         ", mit \"~\" am Ende, das Programme \xC3\xBC" "berspringen, die "
         "den Ordner ganz lesen";
}
inline std::string WarningBackupStillRead(std::string_view backup) {
  return "der Ordner endet auf \".d\": die Sicherung dieses Tages, " +
         std::string(backup) +
         ", hat kein \"~\" am Ende; ein Programm, das den Ordner ganz "
         "liest, liest sie mit";
}
// Standard error and the check of a change list ("zeilomat --json --check"):
// a line that a run would skip or apply otherwise than written (UTF-8).
inline constexpr const char* kProblemNoTab =
    "kein TAB zwischen Anker, Schl\xC3\xBCssel und Wert (Leerzeichen statt "
    "TAB?): die Zeile wird \xC3\xBC" "bersprungen";
inline constexpr const char* kProblemLeadingTab =
    "ein TAB am Anfang der Zeile wird abgeschnitten: die Felder r\xC3\xBC" "cken "
    "um eins nach links";
inline constexpr const char* kProblemAnchorTrimmed =
    "Leer- oder Steuerzeichen vor dem Anker werden abgeschnitten: sie "
    "geh\xC3\xB6ren nicht zum Anker";
inline constexpr const char* kProblemEmptyAnchor =
    "der Anker ist leer: die Zeile wird \xC3\xBC" "bersprungen";
inline constexpr const char* kProblemEmptyKey =
    "der Schl\xC3\xBCssel ist leer: die Zeile wird \xC3\xBC" "bersprungen";
inline std::string ProblemNoValue(std::string_view key) {
  return "nach dem Schl\xC3\xBCssel \"" + std::string(key) +
         "\" folgt kein TAB: er wird ohne Wert gesetzt (ein TAB am Ende der "
         "Zeile meint das)";
}
inline std::string ProblemAnchorNeverFound(std::string_view anchor) {
  return "der Anker \"" + std::string(anchor) +
         "\" wird nie gefunden (\"#\" oder \"=\" darin oder ein Leer- oder "
         "Steuerzeichen am Rand)";
}
inline constexpr const char* kProblemKeyTrimmed =
    "der Schl\xC3\xBCssel endet mit einem Leer- oder Steuerzeichen, das beim "
    "Lesen der Zeile abgeschnitten wird";
inline constexpr const char* kProblemValueTab =
    "der Wert enth\xC3\xA4lt einen TAB";
inline constexpr const char* kProblemValueTrimmed =
    "der Wert endet mit einem Leer- oder Steuerzeichen, das beim Lesen der "
    "Zeile abgeschnitten wird";
// A privileged run's target that belongs to `owner`, neither root nor
// the owner of `folder`, which others may write.
inline std::string WarningForeignOwner(unsigned long owner,
                                       std::string_view folder,
                                       unsigned long folder_owner) {
  return "die Datei geh\xC3\xB6rt Benutzer " + std::to_string(owner) +
         ", weder root noch dem Besitzer des Ordners " + std::string(folder) +
         " (Benutzer " + std::to_string(folder_owner) +
         "), und in dem Ordner k\xC3\xB6nnen auch andere Benutzer Namen "
         "anlegen: Benutzer " + std::to_string(owner) +
         " liest, was der Lauf schreibt, und kann die Datei an die Stelle "
         "einer anderen gesetzt haben";
}

// A revert (zeilomat --revert): its usage line (Windows-1252, standard
// error), its log (Windows-1252) and its reasons and warnings on standard
// error (UTF-8).
inline constexpr const char* kRevertUsage =
    "Aufruf: zeilomat --revert [-t] MY.INI WERTE.INI [SICHERUNG]\n";
inline std::string RevertBackup(std::string_view path) {
  return "Sicherung: " + std::string(path);
}
inline std::string BackupLineCount(size_t count) {
  return "Zeilen in der Sicherung = " + std::to_string(count);
}
inline constexpr const char* kRevertNothingToUndo =
    "Nichts zur\xFC" "ckzunehmen: werte.ini \xE4ndert an der Sicherung nichts";
inline constexpr const char* kRevertAlreadyBefore =
    "Nichts zur\xFC" "ckzunehmen: my.ini gleicht schon der Sicherung";
inline constexpr const char* kRevertBlocksBefore =
    "Nichts zur\xFC" "ckzunehmen: my.ini hat an jeder Stelle, die werte.ini "
    "\xE4nderte, schon die Zeilen der Sicherung";
inline constexpr const char* kRevertWhole =
    "my.ini steht, wie werte.ini es schrieb: es wird wieder die Sicherung";
// A block put back, by its lines in my.ini as it stood (from 1), then its
// lines with their marks: "- " for a line that goes, "+ " for one that
// comes back.
inline std::string RevertedBlock(size_t first, size_t last) {
  return first == last
             ? "Zur\xFC" "ckgenommen in Zeile " + std::to_string(first) + ":"
             : "Zur\xFC" "ckgenommen in Zeilen " + std::to_string(first) +
                   "-" + std::to_string(last) + ":";
}
inline constexpr std::string_view kRemovedMark = "- ";
inline constexpr std::string_view kRestoredMark = "+ ";
inline std::string RevertKept(std::string_view path) {
  return "my.ini vor der R\xFC" "cknahme: " + std::string(path);
}
inline constexpr const char* kRevertRefused =
    "Nichts zur\xFC" "ckgenommen, nichts geschrieben";
inline constexpr const char* kReasonNoBackup =
    "keine Sicherung der Datei in ihrem Ordner gefunden";
// A block that is not clean, named by its lines in the target.
inline constexpr const char* kWarningBlockChanged =
    "hier wurde seit dem Lauf ge\xC3\xA4ndert, was werte.ini schrieb, oder es "
    "steht mehrfach da: der Block l\xC3\xA4sst sich nicht sicher "
    "zur\xC3\xBC" "cknehmen";
inline std::string ReasonBlocksChanged(size_t count) {
  return std::to_string(count) +
         (count == 1 ? " Block l\xC3\xA4sst" : " Bl\xC3\xB6" "cke lassen") +
         " sich nicht sicher zur\xC3\xBC" "cknehmen; nichts wurde geschrieben";
}
inline std::string ReasonDiffTooLarge(size_t bound) {
  return "die Datei weicht auf mehr als " + std::to_string(bound) +
         " Zeilen von dem ab, was werte.ini schrieb: kein Vergleich, nichts "
         "wurde geschrieben";
}
inline constexpr const char* kReasonEditsUnknown =
    "die \xC3\x84nderungen des Laufs passen nicht zur Sicherung";

// Standard error, outside a run: the program's own texts (Windows-1252),
// and after "Ohne Fenster: " the system's reason (UTF-8).
inline constexpr const char* kOutputIncomplete =
    "Protokoll konnte nicht vollst\xE4ndig auf die Standardausgabe "
    "geschrieben werden";
inline std::string NoWindow(std::string_view reason) {
  return "Ohne Fenster: " + std::string(reason);
}
// A format for the display's name, given to the C library's printf only;
// worded as Xlib words the same report, in English like every other line
// the X libraries write.
inline constexpr const char* kDisplayLostFormat = "X connection to %s broken";

}  // namespace messages

#endif  // PLATFORM_MESSAGES_H_
