#pragma once
// The scoreboard's configuration file and the name it is found by.

#include <string>
#include <string_view>
#include <vector>

#include "game/run_error.h"

namespace qx {

struct ScoreboardConfig {
  std::string systemName;
  std::string plainBulletinPath;
  std::string colourBulletinPath;
  float listCap = 0;
  // From the HTML= and JSON= lines after line 4, for the board's web side;
  // empty: not written.
  std::string htmlPagePath;
  std::string jsonFilePath;
};

// The whole command line after the program name, leading blanks dropped and
// a-z turned into A-Z; "TALLYGEN.CFG" when nothing is left.
//   {} -> "TALLYGEN.CFG";  {" my.cfg"} -> "MY.CFG"
std::string configFileName(const std::vector<std::string>& args);

// A name such as -h, -? or /? is a configuration file's name like any other;
// when no such file is found, say how the program is run.
std::string readConfig(const std::string& name);

// Four values, one per line: three texts with the blanks around them dropped
// (commas belong to the text), then the listing cap as a number field. A
// line ends at CR LF, or at a bare LF as a hand-edited file has it; a byte 26
// ends the file, and a UTF-8 byte-order mark before line 1 is no part of it.
// After line 4, "HTML=path" and "JSON=path" (either order, keyword in any
// letter case, blanks around "=") name the web page and the JSON file; every
// other line there is a note. The same keyword twice is refused.
// Where the system's separator is '/', a path written the Windows way has its
// backslashes taken as separators ("GEN\B.TXT" -> "GEN/B.TXT"), and one that
// names a drive ("C:\B.TXT", "C:B.TXT", "\B.TXT") or a server ("\\srv\x\B.TXT")
// is "Bad file name or number" (73).
//   "N\r\nB.TXT\r\nB.ANS\r\n10\r\nnotes\r\n json = s.json\r\n" -> json "s.json"
// With `problems`, every failure but the file's end is kept there in line
// order and the value it concerns left empty (0 for the cap), the rest read
// on: what a check lists.
ScoreboardConfig parseConfig(std::string_view bytes, const std::string& file, char separator,
                             std::vector<RunError>* problems = nullptr);

}  // namespace qx
