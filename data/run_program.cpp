#include "data/run_program.h"

#include <cstdio>
#include <exception>

#include "data/run_error.h"
#include "platform/platform.h"

namespace qx {

int runProgram(const std::string& program, int argc, char** argv, const ProgramBody& body) {
  // A run stopped and continued (SIGSTOP under cron, not only Ctrl-Z on a
  // terminal) looks at the files it read again before its next rename.
  platform::watchResumes();
  std::vector<std::string> args = platform::arguments(argc, argv);
  if (!args.empty()) args.erase(args.begin());  // the program's own name
  std::vector<std::string> lines;
  const NoticeSink notice = [&](const std::string& line) {
    lines.push_back(program + ": " + line);
  };
  int status = kExitOk;
  try {
    status = body(args, notice);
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
