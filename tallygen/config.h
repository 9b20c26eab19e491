#pragma once
// The scoreboard's configuration file and the name it is found by.

#include <string>
#include <string_view>
#include <vector>

namespace qx {

struct ScoreboardConfig {
  std::string systemName;
  std::string plainBulletinPath;
  std::string ansiBulletinPath;
  float listCap = 0;
  // Optional lines 5 and 6, for the board's web side; empty: not written.
  std::string htmlPagePath;
  std::string jsonFilePath;
};

// The whole command line after the program name, leading blanks dropped and
// a-z turned into A-Z; "TALLYGEN.CFG" when nothing is left.
//   {} -> "TALLYGEN.CFG";  {" my.cfg"} -> "MY.CFG"
std::string configFileName(const std::vector<std::string>& args);

// Four values, one per line: three texts with the blanks around them dropped
// (commas belong to the text), then the listing cap as a number field. A
// line ends at CR LF, or at a bare LF as a hand-edited file has it. Two more
// lines may follow, the paths of the HTML page and the JSON file; missing or
// empty, they are not written.
ScoreboardConfig parseConfig(std::string_view bytes, const std::string& file);

}  // namespace qx
