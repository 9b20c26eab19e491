#include "run/run_program.h"

#include <cstdio>
#include <exception>

#include "game/run_error.h"
#include "platform/platform.h"

namespace qx {

namespace {

// The answer to a command line that asks about the program itself, printed
// in place of a run; false for any other command line.
bool answered(const Program& program, const std::vector<std::string>& args) {
  if (args.size() != 1) return false;
  // "/?" cannot name a file where "?" cannot be in a name (Windows): there it
  // asks for the usage, as programs of that system take it.
  const bool slashHelp = args[0] == "/?" && !platform::nameMayHold('?');
  if (args[0] == "--help" || slashHelp) {
    std::fputs(program.usage, stdout);
    return true;
  }
  if (args[0] == "--version") {
    std::printf("%s %s\n", program.name, program.version);
    return true;
  }
  return false;
}

// A word given to a program that takes none; said before anything is read.
bool refused(const Program& program, const std::vector<std::string>& args) {
  if (args.empty() || program.takesWords) return false;
  if (program.takes && program.takes(args)) return false;
  std::fprintf(stderr, "%s: unexpected argument '%s'; nothing was changed\n%s", program.name,
               args[0].c_str(), program.usage);
  return true;
}

}  // namespace

int runProgram(const Program& program, int argc, char** argv, const ProgramBody& body,
               const ProgramBody& check) {
  // A run stopped and continued (SIGSTOP under cron, not only Ctrl-Z on a
  // terminal) looks at the files it read again before its next rename.
  platform::watchResumes();
  std::vector<std::string> args = platform::arguments(argc, argv);
  if (!args.empty()) args.erase(args.begin());  // the program's own name
  return runCommandLine(program, args, body, check);
}

int runCommandLine(const Program& about, const std::vector<std::string>& args,
                   const ProgramBody& body, const ProgramBody& check) {
  const std::string program = about.name;
  std::vector<std::string> lines;
  const NoticeSink notice = [&](const std::string& line) {
    lines.push_back(program + ": " + line);
  };
  int status = kExitOk;
  try {
    if (check && !args.empty() && args[0] == "--check") {
      const std::vector<std::string> words(args.begin() + 1, args.end());
      status = refused(about, words) ? int{kExitUsage} : check(words, notice);
    } else if (!answered(about, args)) {
      status = refused(about, args) ? int{kExitUsage} : body(args, notice);
    }
  } catch (const RunError& e) {
    lines.push_back(e.report(program));
    status = e.exitStatus();
  } catch (const ProgramFault& e) {
    lines.push_back(program + ": internal error: " + e.what() + " (a fault in " + program +
                    " itself, not in the game's files)");
    status = kExitSoftware;
  } catch (const std::exception& e) {
    lines.push_back(program + ": " + e.what());
    status = kExitIoError;
  }
  // The files are done; console text that did not arrive is still a failure.
  if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && status == kExitOk) {
    lines.push_back(program +
                    ": standard output: Device I/O error (its text could not be written; the "
                    "files were written)");
    status = kExitIoError;
  }
  for (const auto& line : lines) std::fprintf(stderr, "%s\n", line.c_str());
  return status;
}

}  // namespace qx
