#pragma once
// The one failure path of both programs: a run-time error with the system's
// failure text and the file it happened on, caught once in main.

#include <stdexcept>
#include <string>
#include <vector>

namespace qx {

// Exit statuses in the sysexits vocabulary schedulers know.
enum ExitStatus : int {
  kExitOk = 0,
  kExitUsage = 64,
  kExitDataError = 65,
  kExitNoInput = 66,
  kExitSoftware = 70,
  kExitCantCreate = 73,
  kExitIoError = 74,
  kExitTempFail = 75,
  kExitNoPermission = 77,
};

class RunError : public std::runtime_error {
 public:
  RunError(std::string failure, std::string file, int exitStatus = kExitDataError,
           std::string detail = {})
      : std::runtime_error(failure),
        failure_(std::move(failure)),
        file_(std::move(file)),
        detail_(std::move(detail)),
        exitStatus_(exitStatus) {}

  // The system's failure texts, each worded here once. Where a failure can
  // come from reading or from writing, its status says which.
  static RunError overflow(std::string file, std::string detail = {}) {
    return {"Overflow", std::move(file), kExitDataError, std::move(detail)};
  }
  static RunError accessError(std::string file, int status, std::string detail = {}) {
    return {"Path/File access error", std::move(file), status, std::move(detail)};
  }
  static RunError badFileName(std::string file, int status, std::string detail = {}) {
    return {"Bad file name or number", std::move(file), status, std::move(detail)};
  }
  static RunError pathNotFound(std::string file, int status, std::string detail = {}) {
    return {"Path not found", std::move(file), status, std::move(detail)};
  }
  static RunError fileNotFound(std::string file, int status, std::string detail = {}) {
    return {"File not found", std::move(file), status, std::move(detail)};
  }
  static RunError diskFull(std::string file, std::string detail = {}) {
    return {"Disk full", std::move(file), kExitIoError, std::move(detail)};
  }
  static RunError deviceError(std::string file, std::string detail = {}) {
    return {"Device I/O error", std::move(file), kExitIoError, std::move(detail)};
  }
  static RunError pastEnd(std::string file, std::string detail = {}) {
    return {"Input past end of file", std::move(file), kExitDataError, std::move(detail)};
  }
  static RunError dataPastLastRecord(std::string file, std::string detail) {
    return {"Data past the last record", std::move(file), kExitDataError, std::move(detail)};
  }

  const std::string& failure() const { return failure_; }
  const std::string& file() const { return file_; }
  const std::string& detail() const { return detail_; }
  int exitStatus() const { return exitStatus_; }

  // The same failure met again further on in the same file, each with a
  // detail of its own, where the rest of the file could still be read: a run
  // stops at the first, and a check lists them all.
  const std::vector<std::string>& laterDetails() const { return later_; }
  RunError& alsoAt(std::vector<std::string> details) {
    later_ = std::move(details);
    return *this;
  }

  // «PROGRAM: file: failure text (detail)»
  std::string report(const std::string& program) const {
    std::string text = program + ": ";
    if (!file_.empty()) text += file_ + ": ";
    text += failure_;
    if (!detail_.empty()) text += " (" + detail_ + ")";
    return text;
  }

 private:
  std::string failure_;
  std::string file_;
  std::string detail_;
  int exitStatus_;
  std::vector<std::string> later_;
};

// A mistake in the program itself, which no file, setting or argument can
// cause (a template given a value its field does not take): it ends the run
// like a failure, and its line says the fault is the program's.
class ProgramFault : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

[[noreturn]] inline void programFault(const std::string& what) {
  throw ProgramFault(what);
}

// A file that announces more records than the run holds, refused before any
// file is written: «Too many players (the file announces 400 players, at most
// 300 are held)».
inline RunError tooMany(const std::string& records, std::size_t announced, std::size_t capacity,
                        const std::string& file) {
  return RunError("Too many " + records, file, kExitDataError,
                  "the file announces " + std::to_string(announced) + " " + records + ", at most " +
                      std::to_string(capacity) + " are held");
}

}  // namespace qx
