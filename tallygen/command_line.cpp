/*
 * Sorts a command line into one of three outcomes: the usage text, the version, or a run with a
 * configuration file. The caller tells them apart by the answer lines alone, which are empty only
 * for a run; the configuration name is filled in only then.
 */
#include "tallygen/command_line.h"

#include "platform/platform.h"
#include "tallygen/config.h"

namespace qx {

namespace {

const std::vector<std::string>& usageLines() {
  // Built on the first call and kept for the life of the program, so the reference handed out
  // stays valid.
  static const std::vector<std::string> lines{
      "usage: TALLYGEN [configuration-file]",
      "Run in the game folder after MIDNIGHT, any number of times a day. It writes",
      "the plain and the ANSI scoreboard bulletin from the game files.",
      "  configuration-file  four lines: the BBS name, the plain and the ANSI",
      "                      bulletin's paths, the most players to list; then,",
      "                      when wanted, an HTML page's and a JSON file's paths",
      "                      (default TALLYGEN.CFG; names match in any letter case)",
      "Reads stock.dat, qrvuser.dat and dayfile.dat; rewrites TALLYGEN.DAT (created",
      "when missing), the two bulletins and the web files asked for.",
      "Progress lines go to standard output, a failure to standard error.",
      "Exit status: 0 done, 65 bad data, 66 a file missing or unreadable,",
      "73 a bulletin that cannot be written, 74 disk full or another write error,",
      "75 the game folder was busy with another run (nothing was changed).",
      "  --help     show this text",
      "  --version  show the version",
  };
  return lines;
}

}  // namespace

CommandLine readCommandLine(const std::vector<std::string>& args) {
  // "/?" cannot name a file where "?" cannot be in a name (Windows): there it
  // asks for the usage, as programs of that system take it.
  const bool slashHelp = args.size() == 1 && args[0] == "/?" && !platform::nameMayHold('?');
  // The count is tested along with the word, so "--help x" is no request for help: it falls
  // through to the last line and names the configuration "--HELP X".
  if (args.size() == 1 && (args[0] == "--help" || slashHelp)) return {usageLines(), {}};
  if (args.size() == 1 && args[0] == "--version") return {{"TALLYGEN " QX_VERSION}, {}};
  return {{}, configFileName(args)};
}

}  // namespace qx
