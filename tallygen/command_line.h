#pragma once
// What TALLYGEN's command line asks for: a run with a configuration file, or
// only the usage text or the version.

#include <string>
#include <vector>

namespace qx {

struct CommandLine {
  std::vector<std::string> answer;  // lines printed in place of a run; empty for a run
  std::string configName;           // the configuration file of a run
};

// A single argument of exactly "--help" or "--version", as typed, is answered
// and nothing runs. Every other command line names the configuration file as
// configFileName makes it, so a configuration may still be called "--HELP".
//   {"--help"}    -> the usage text
//   {"--version"} -> {"TALLYGEN " QX_VERSION}, as "TALLYGEN 1.2.3"
//   {"--HELP"}    -> a run with "--HELP";  {} -> a run with "TALLYGEN.CFG"
CommandLine readCommandLine(const std::vector<std::string>& args);

}  // namespace qx
