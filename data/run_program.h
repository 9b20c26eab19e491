#pragma once
// The one skeleton both programs run in: the body gets the command line's
// words and a sink for the lines a sysop should read that are no failure;
// a RunError (or anything else) becomes one line on standard error and the
// exit status. Those lines come after the body has ended, so a terminal the
// body took is given back before they are printed.

#include <functional>
#include <string>
#include <vector>

#include "data/game_folder.h"

namespace qx {

using ProgramBody = std::function<int(const std::vector<std::string>& args, const NoticeSink&)>;

// `program` names the program in every line: «MIDNIGHT: stock.dat: Overflow».
// A failed write of standard output after a body that succeeded is exit 74.
int runProgram(const std::string& program, int argc, char** argv, const ProgramBody& body);

}  // namespace qx
