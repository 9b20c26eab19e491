// Any bytes as midnight.commit in a scratch game folder: recovery must end
// each in finished, undone, discarded or a failure of its own, never touch a
// file outside the folder, and judge it with bounded work: a few calls and
// reads of a few files, counted, never timed (a loaded machine is slow, not
// wrong). Anyone who can write the game folder can write the record.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "files/commit_record.h"
#include "files/file_ops.h"
#include "game/run_error.h"

namespace {

std::string top;  // the scratch folder: game/ and outside/ in it

void write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The game as a stopped run leaves it: the three files, a new version and a
// kept one of each under fixed names the seeds use, and a file outside.
void layOut() {
  if (top.empty()) {
    char pattern[] = "/tmp/qx-fuzz-commit-XXXXXX";
    top = ::mkdtemp(pattern);
    std::system(("mkdir -p " + top + "/game " + top + "/outside").c_str());
    // The scratch folder goes when the fuzzer ends its run.
    std::atexit([] { std::system(("rm -rf " + top).c_str()); });
  }
  std::system(("rm -rf " + top + "/game/* " + top + "/game/.[!.]*").c_str());
  for (const char* name : {"dayfile.dat", "stock.dat", "qrvuser.dat"}) {
    const std::string n = name;
    write(top + "/game/" + n, "old " + n);
    write(top + "/game/." + n + ".aaaaaa.~tmp", "new " + n);
    write(top + "/game/." + n + ".bbbbbb.~old", "old " + n);
  }
  write(top + "/outside/victim", "not the game's");
}

// The system's calls, counted: how many, and how many bytes read.
class CountedOps : public qx::FileOps {
 public:
  using FileOps::statusOf;
  qx::platform::ReadResult readWholeFile(const std::string& path, std::size_t most,
                                         qx::platform::Links links) override {
    ++calls;
    qx::platform::ReadResult r = FileOps::readWholeFile(path, most, links);
    bytesRead += r.bytes.size();
    return r;
  }
  qx::platform::FileStatus statusOf(const std::string& path, qx::platform::Links links,
                                    qx::platform::Error* error) override {
    ++calls;
    return FileOps::statusOf(path, links, error);
  }
  std::optional<std::vector<std::string>> listFolder(const std::string& folder) override {
    ++calls;
    return FileOps::listFolder(folder);
  }
  std::optional<std::string> readLink(const std::string& path) override {
    ++calls;
    return FileOps::readLink(path);
  }
  std::size_t calls = 0;
  std::size_t bytesRead = 0;
};

// A record's own bytes and, per entry, its three files of the layout (each
// a few bytes), with room to spare; and a few dozen calls an entry.
constexpr std::size_t kMostBytesRead = qx::kMostRecordBytes + (64u << 10);
constexpr std::size_t kMostCalls = 64 + 64 * qx::kMostRecordEntries;

bool isRecoveryFailure(const std::string& failure) {
  for (const char* known : {"Interrupted update cannot be finished or undone",
                            "Path/File access error", "Path not found", "File not found",
                            "Device I/O error", "Ambiguous file name", "Bad file name or number"}) {
    if (failure == known) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  layOut();
  if (::chdir((top + "/game").c_str()) != 0) std::abort();
  write(qx::kCommitRecord, std::string(reinterpret_cast<const char*>(data), size));
  CountedOps ops;
  try {
    qx::UsingFileOps use(ops);
    qx::recoverInterruptedCommit(qx::kCommitRecord);
  } catch (const qx::RunError& e) {
    if (!isRecoveryFailure(e.failure())) std::abort();
  }
  if (ops.bytesRead > kMostBytesRead || ops.calls > kMostCalls) std::abort();
  if (read(top + "/outside/victim") != "not the game's") std::abort();
  if (::chdir("/") != 0) std::abort();
  return 0;
}
