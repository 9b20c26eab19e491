#include "tests/test_support.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/platform.h"

namespace qx::test {

ScratchGame::ScratchGame() {
  // A new folder of the system's temporary folder, made only when its name is free.
  static std::mt19937_64 names{std::random_device{}()};
  const std::filesystem::path temp = std::filesystem::temp_directory_path();
  // create_directory returns true only for a folder it made itself, so a name already taken leads
  // to another attempt. After 100 failures dir_ stays empty, which tells the destructor and
  // ScratchDir that no folder was entered.
  for (int attempt = 0; attempt < 100 && dir_.empty(); ++attempt) {
    const std::filesystem::path candidate =
        temp / ("qxtest-" + std::to_string(names() % 1000000000));
    std::error_code ec;
    if (std::filesystem::create_directory(candidate, ec)) dir_ = candidate.string();
  }
  if (dir_.empty()) {
    ADD_FAILURE() << "no scratch folder in " << temp.string();
    return;
  }
  oldCwd_ = std::filesystem::current_path().string();
  std::filesystem::current_path(dir_);
}

ScratchGame::~ScratchGame() {
  if (dir_.empty()) return;
  std::error_code ec;
  // The folder is left before it is removed, since Windows does not remove a process's current
  // folder. Errors go through ec because an exception leaving a destructor would end the program.
  std::filesystem::current_path(oldCwd_, ec);
  if (ec) ADD_FAILURE() << "cannot go back to " << oldCwd_ << ": " << ec.message();
  std::filesystem::remove_all(dir_, ec);
  if (ec) ADD_FAILURE() << "cannot remove " << dir_ << ": " << ec.message();
}

void ScratchDir::SetUp() {
  scratch_.emplace();
  dir_ = scratch_->dir();
  // A fatal failure in SetUp keeps the test body from running, so no test writes into the folder
  // it was started from.
  ASSERT_FALSE(dir_.empty());
}

void ScratchDir::TearDown() {
  scratch_.reset();
}

void ScratchDir::write(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << bytes;
  // ASSERT_TRUE returns from this helper only; the calling test goes on, marked as failed.
  ASSERT_TRUE(out.good()) << name;
}

// A missing file reads as an empty string, so a test that must tell the two apart asks exists() as
// well.
std::string ScratchDir::read(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool ScratchDir::exists(const std::string& name) {
  return std::filesystem::exists(name);
}

std::vector<std::string> ScratchDir::listing() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    names.push_back(e.path().filename().string());
  }
  // directory_iterator gives names in no specified order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<RunError> expectRunError(const std::function<void()>& statement,
                                       const std::string& failure, const std::string& file,
                                       const FailureDetails& details, std::source_location where) {
  try {
    statement();
  } catch (const RunError& e) {
    // Differences are gathered first, so one report shows everything that is wrong.
    std::string wrong;
    if (e.failure() != failure) {
      wrong += "\n  failure \"" + e.failure() + "\", expected \"" + failure + "\"";
    }
    if (e.file() != file) {
      wrong += "\n  file \"" + e.file() + "\", expected \"" + file + "\"";
    }
    if (details.exitStatus && e.exitStatus() != *details.exitStatus) {
      wrong += "\n  exit status " + std::to_string(e.exitStatus()) + ", expected " +
               std::to_string(*details.exitStatus);
    }
    if (details.detail && e.detail() != *details.detail) {
      wrong += "\n  detail \"" + e.detail() + "\", expected \"" + *details.detail + "\"";
    }
    // An unset detailHas is empty and is found at position 0 in any detail, so it needs no test of
    // its own.
    if (e.detail().find(details.detailHas) == std::string::npos) {
      wrong += "\n  detail \"" + e.detail() + "\" does not hold \"" + details.detailHas + "\"";
    }
    if (!wrong.empty()) {
      ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
          << "wrong failure: " << e.report("got") << wrong;
    }
    // Returned even when the check has failed, so the caller can still look at the error.
    return e;
  } catch (const std::exception& e) {
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
        << "expected " << failure << " on \"" << file << "\", got another exception: " << e.what();
    return std::nullopt;
  } catch (...) {
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
        << "expected " << failure << " on \"" << file << "\", got an exception of another kind";
    return std::nullopt;
  }
  ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
      << "expected " << failure << " on \"" << file << "\", but nothing failed";
  return std::nullopt;
}

double ScriptedRandom::next() {
  if (draws_.empty()) {
    ADD_FAILURE() << "the random script ran out";
    // ADD_FAILURE does not stop the code under test, so a value is still needed here.
    return 0.0;
  }
  double r = draws_.front();
  draws_.pop_front();
  return r;
}

void expectGolden(const std::string& name, const std::string& actual) {
  std::string path = std::string(QX_GOLDEN_DIR) + "/" + name;
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in.good()) << "missing golden file " << path;
  std::ostringstream s;
  s << in.rdbuf();
  const std::string expected = s.str();
  if (expected == actual) return;
  // When one text is the beginning of the other, i ends at the length of the shorter one.
  std::size_t i = 0;
  while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) ++i;
  std::string saved = std::string(QX_ACTUAL_DIR) + "/" + name + ".actual";
  {
    std::error_code ec;  // a golden file in a subfolder keeps its actual bytes in one too
    std::filesystem::create_directories(std::filesystem::path(saved).parent_path(), ec);
    std::ofstream out(saved, std::ios::binary);
    out << actual;
  }
  ADD_FAILURE() << "golden " << name << " differs at byte " << i << " (expected size "
                << expected.size() << ", actual " << actual.size() << "); actual saved as "
                << saved;
}

std::string crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

// "a\r\nb" gives the line "a" and the rest "b". A lone LF does not end a line and stays inside it.
std::vector<std::string> splitCrlf(const std::string& bytes, std::string* rest) {
  std::vector<std::string> lines;
  std::size_t start = 0, end;
  while ((end = bytes.find("\r\n", start)) != std::string::npos) {
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  if (rest) *rest = bytes.substr(start);
  return lines;
}

// Fields are separated by commas, and both line and field must exist. For "A,1,2" with field 2 and
// value "9", from is 2 and the next comma is at 3, so one character is replaced: "A,9,2". Text
// after the last CR LF is not carried over.
std::string withField(const std::string& bytes, int line, int field, const std::string& value) {
  std::vector<std::string> lines = splitCrlf(bytes);
  std::string& text = lines.at(static_cast<std::size_t>(line - 1));
  std::size_t from = 0;
  for (int f = 1; f < field; ++f) from = text.find(',', from) + 1;
  // For the last field find gives npos, and min turns that into the end of the line.
  text.replace(from, std::min(text.find(',', from), text.size()) - from, value);
  return crlf(lines);
}

std::string sampleFile(const std::string& name) {
  std::ifstream in(std::string(QX_SAMPLE_DIR) + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string lockOf(long pid, std::optional<std::string> boot, std::optional<std::string> started) {
  const platform::MachineMark m = platform::thisMachine();
  std::string text = m.host + " " + std::to_string(pid) + "\n";
  if (!m.machine.empty()) text += "machine " + m.machine + "\n";
  if (const std::string b = boot.value_or(m.boot); !b.empty()) text += "boot " + b + "\n";
  const auto start = platform::processStart(pid);
  if (const std::string s = started.value_or(start ? start->stamp : ""); !s.empty()) {
    text += "started " + s + "\n";
  }
  return text;
}

std::string unreachableBy(unsigned uid, unsigned gid, const std::string& path) {
  std::filesystem::path at;
  for (const auto& part : std::filesystem::path(path)) {
    at /= part;
    struct stat st {};
    if (::stat(at.string().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) break;
    const unsigned bit = static_cast<unsigned>(st.st_uid) == uid   ? 0100
                         : static_cast<unsigned>(st.st_gid) == gid ? 0010
                                                                   : 0001;
    if ((st.st_mode & bit) == 0) {
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
      return at.string() + " (owner " + std::to_string(st.st_uid) + ", mode " + mode +
             ") may not be searched by user " + std::to_string(uid) +
             ": set TMPDIR to a folder every user can reach, such as /tmp";
    }
  }
  return {};
}

}  // namespace qx::test
