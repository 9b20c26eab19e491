#pragma once
// Runs the built programs as real processes in a game folder, with the date
// and time fixed from outside through the faketime preload library.

#include <functional>
#include <string>
#include <vector>

namespace qx::test {

struct ProcessResult {
  int exitStatus = -1;  // -1 when ended by a signal
  int signal = 0;
  std::string out, err;
};

struct ProcessOptions {
  std::string cwd = ".";
  std::string fakeTime;             // "2026-12-22 00:05:00", frozen; empty: the real clock
  std::vector<std::string> env;     // extra NAME=value entries
  long killAfterMicros = -1;        // SIGKILL after this long
  std::vector<std::string> prefix;  // words before the program (setpriv ...)
  std::function<void(long pid)> whileRunning;  // called once it is started
};

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options);

const char* midnightPath();
const char* tallygenPath();

// Copies every file of `from` into `to`.
void copyFolder(const std::string& from, const std::string& to);

// name -> bytes for every file of a folder.
std::vector<std::pair<std::string, std::string>> snapshot(const std::string& folder);

// `files` without the lock file: a run ended by a signal leaves it, and the
// next run takes it over as that of a process that is gone.
std::vector<std::pair<std::string, std::string>> withoutLockFile(
    std::vector<std::pair<std::string, std::string>> files);

bool fakeTimeAvailable();
// NAME=value entries that freeze the clock at `when` ("2026-12-22 00:05:00").
std::vector<std::string> fakeTimeEnvironment(const std::string& when);
void removeFakeTimeState(long pid);

}  // namespace qx::test
