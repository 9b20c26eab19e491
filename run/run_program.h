#pragma once
// The one skeleton both programs run in: the body gets the command line's
// words and a sink for the lines a sysop should read that are no failure;
// a RunError (or anything else) becomes one line on standard error and the
// exit status. Those lines come after the body has ended, so a terminal the
// body took is given back before they are printed.

#include <functional>
#include <string>
#include <vector>

#include "files/game_folder.h"

namespace qx {

using ProgramBody = std::function<int(const std::vector<std::string>& args, const NoticeSink&)>;

// What a program says of itself at its front door.
struct Program {
  const char* name;     // names the program in every line: «MIDNIGHT: stock.dat: Overflow»
  const char* usage;    // the --help text, each line ending in '\n'
  const char* version;  // as "1.2.3"
  bool takesWords;      // whether the body gets the words; else any word is refused
  // For a program that takes none but a few forms of its own: whether the
  // body gets these words.
  bool (*takes)(const std::vector<std::string>& words) = nullptr;
};

// A lone "--help" (or "/?" where "?" cannot be in a file name, as Windows
// asks for it) prints the usage, a lone "--version" the name and version,
// and nothing runs. A word a program does not take is exit 64, with the
// usage on standard error. A failed write of standard output after a body
// that succeeded is exit 74.
//   {"--help"} -> the usage;  {"--version"} -> "TALLYGEN 1.2.3"
//   {"--HELP"}, {"--help", "x"} -> the body's words, or refused
// A first word "--check" runs `check` instead, when given, with the words
// after it (refused as any word is, for a program that takes none): it
// reports on the game folder and changes nothing.
//   {"--check"} -> check({});  {"--check", "x"} -> check({"x"}), or refused
int runProgram(const Program& program, int argc, char** argv, const ProgramBody& body,
               const ProgramBody& check = {});

// The same run for the words after the program's name, as the platform read
// them from the command line.
int runCommandLine(const Program& program, const std::vector<std::string>& words,
                   const ProgramBody& body, const ProgramBody& check = {});

}  // namespace qx
