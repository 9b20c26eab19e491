#include "tallygen/config.h"

#include "data/field_reader.h"
#include "data/number_text.h"
#include "data/run_error.h"

namespace qx {

std::string configFileName(const std::vector<std::string>& args) {
  std::string line;
  for (const auto& a : args) line += (line.empty() ? "" : " ") + a;
  std::size_t first = line.find_first_not_of(' ');
  line = first == std::string::npos ? "" : line.substr(first);
  for (char& c : line) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return line.empty() ? "TALLYGEN.CFG" : line;
}

namespace {
std::string trimBlanks(std::string s) {
  std::size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  std::size_t last = s.find_last_not_of(' ');
  return s.substr(first, last - first + 1);
}

// The line at `pos`, blanks around it dropped, and `pos` past its line end;
// empty at the end of the bytes.
std::string optionalLine(std::string_view bytes, std::size_t& pos) {
  if (pos >= bytes.size()) return {};
  std::size_t end = bytes.find_first_of("\r\n", pos);
  if (end == std::string_view::npos) end = bytes.size();
  std::string text(bytes.substr(pos, end - pos));
  pos = end;
  if (pos < bytes.size() && bytes[pos] == '\r') ++pos;
  if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
  return trimBlanks(text);
}
}  // namespace

ScoreboardConfig parseConfig(std::string_view bytes, const std::string& file) {
  std::size_t pos = 0;
  auto textLine = [&]() {
    if (pos >= bytes.size()) throw RunError::pastEnd(file);
    return optionalLine(bytes, pos);
  };
  ScoreboardConfig config;
  config.systemName = textLine();
  config.plainBulletinPath = textLine();
  config.ansiBulletinPath = textLine();
  FieldReader rest(bytes.substr(pos), file);
  config.listCap = toSingle(rest.numberField(), file, "most players to list");
  // The web paths stand on the lines after the cap's, whatever reader took it.
  optionalLine(bytes, pos);
  config.htmlPagePath = optionalLine(bytes, pos);
  config.jsonFilePath = optionalLine(bytes, pos);
  return config;
}

}  // namespace qx
