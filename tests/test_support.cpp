#include "tests/test_support.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace qx::test {

void ScratchDir::SetUp() {
  // A new folder of the system's temporary folder, made only when its name is free.
  static std::mt19937_64 names{std::random_device{}()};
  const std::filesystem::path temp = std::filesystem::temp_directory_path();
  dir_.clear();
  for (int attempt = 0; attempt < 100 && dir_.empty(); ++attempt) {
    const std::filesystem::path candidate =
        temp / ("qxtest-" + std::to_string(names() % 1000000000));
    std::error_code ec;
    if (std::filesystem::create_directory(candidate, ec)) dir_ = candidate.string();
  }
  ASSERT_FALSE(dir_.empty()) << "no scratch folder in " << temp.string();
  oldCwd_ = std::filesystem::current_path().string();
  std::filesystem::current_path(dir_);
}

void ScratchDir::TearDown() {
  std::filesystem::current_path(oldCwd_);
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void ScratchDir::write(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << name;
}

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
  for (const auto& e : std::filesystem::directory_iterator(dir_)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

double ScriptedRandom::next() {
  if (draws_.empty()) {
    ADD_FAILURE() << "the random script ran out";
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

std::string withField(const std::string& bytes, int line, int field, const std::string& value) {
  std::vector<std::string> lines = splitCrlf(bytes);
  std::string& text = lines.at(static_cast<std::size_t>(line - 1));
  std::size_t from = 0;
  for (int f = 1; f < field; ++f) from = text.find(',', from) + 1;
  text.replace(from, std::min(text.find(',', from), text.size()) - from, value);
  return crlf(lines);
}

std::string sampleFile(const std::string& name) {
  std::ifstream in(std::string(QX_SAMPLE_DIR) + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace qx::test
