#include "tallygen/config.h"

#include <optional>

#include "files/file_read.h"
#include "game/field_reader.h"
#include "game/number_text.h"
#include "game/run_error.h"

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

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr char kDosEndOfFile = 26;

std::string trimBlanks(std::string_view s) {
  std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return "";
  std::size_t last = s.find_last_not_of(" \t");
  return std::string(s.substr(first, last - first + 1));
}

// The bytes of the line at `pos` without its line end, and `pos` past the
// line end.
std::string_view nextLine(std::string_view bytes, std::size_t& pos) {
  std::size_t end = bytes.find_first_of("\r\n", pos);
  if (end == std::string_view::npos) end = bytes.size();
  const std::string_view text = bytes.substr(pos, end - pos);
  pos = end;
  if (pos < bytes.size() && bytes[pos] == '\r') ++pos;
  if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
  return text;
}

// "HTML = x" -> the keyword's value when the line is `keyword`=..., in any
// letter case; nothing for a note.
std::optional<std::string> keywordValue(const std::string& line, std::string_view keyword) {
  if (line.size() < keyword.size()) return std::nullopt;
  for (std::size_t i = 0; i < keyword.size(); ++i) {
    char c = line[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != keyword[i]) return std::nullopt;
  }
  const std::string rest = trimBlanks(std::string_view(line).substr(keyword.size()));
  if (rest.empty() || rest[0] != '=') return std::nullopt;
  return trimBlanks(std::string_view(rest).substr(1));
}

// A path as this system writes it. On a '/' system a configuration copied
// from a Windows board still names its files: backslashes are folders, but a
// drive or a server has no meaning here, and guessing one would leave the BBS
// showing last night's bulletin.
std::string systemPath(const std::string& path, const std::string& file, const std::string& where,
                       char separator) {
  if (separator == '\\' || path.empty()) return path;
  const bool drive = path.size() >= 2 && path[1] == ':' &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  const bool server = path.starts_with("\\\\");
  std::string local = path;
  for (char& c : local) {
    if (c == '\\') c = '/';
  }
  if (!drive && path[0] != '\\') return local;
  std::string tail = drive ? local.substr(2) : local;
  while (!tail.empty() && tail[0] == '/') tail.erase(0, 1);
  if (server) {
    // \\server\share\rest: the server and the share name no folder here.
    for (int part = 0; part < 2 && !tail.empty(); ++part) {
      const std::size_t slash = tail.find('/');
      tail = slash == std::string::npos ? "" : tail.substr(slash + 1);
    }
  }
  if (tail.empty()) tail = "BULLETIN.TXT";
  const char* what = drive    ? "names a Windows drive"
                     : server ? "names a Windows server"
                              : "starts at the root of a Windows drive";
  throw RunError::badFileName(file, kExitCantCreate,
                              where + ", " + path + ", " + what +
                                  ", which this system does not have; write the path as this "
                                  "system does, such as /" +
                                  tail);
}

}  // namespace

ScoreboardConfig parseConfig(std::string_view bytes, const std::string& file, char separator,
                             std::vector<RunError>* problems) {
  // A failure of one value stops a run; a check keeps it and reads on, the
  // value left empty.
  const auto orKept = [&](auto read) {
    using Value = decltype(read());
    if (!problems) return read();
    try {
      return read();
    } catch (const RunError& e) {
      problems->push_back(e);
      return Value();
    }
  };
  if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
  // copy /a and old editors end a file with byte 26; nothing after it counts.
  bytes = bytes.substr(0, bytes.find(kDosEndOfFile));
  std::size_t pos = 0;
  auto textLine = [&]() {
    if (pos >= bytes.size()) throw RunError::pastEnd(file);
    return trimBlanks(nextLine(bytes, pos));
  };
  ScoreboardConfig config;
  config.systemName = textLine();
  std::string line2 = textLine();
  config.plainBulletinPath = orKept(
      [&] { return systemPath(line2, file, "line 2, the plain bulletin's path", separator); });
  std::string line3 = textLine();
  config.colourBulletinPath = orKept(
      [&] { return systemPath(line3, file, "line 3, the ANSI bulletin's path", separator); });
  // The cap is read from line 4 alone, so no note after it becomes digits.
  const std::size_t capStart = pos;
  if (pos < bytes.size()) nextLine(bytes, pos);
  FieldReader cap(bytes.substr(capStart, pos - capStart), file);
  config.listCap =
      orKept([&] { return toSingle(cap.numberField(), file, "most players to list"); });

  struct WebLine {
    const char* keyword;
    std::string* path;
    int line = 0;
  };
  WebLine web[] = {{"HTML", &config.htmlPagePath}, {"JSON", &config.jsonFilePath}};
  for (int n = 5; pos < bytes.size(); ++n) {
    const std::string line = trimBlanks(nextLine(bytes, pos));
    for (auto& w : web) {
      const std::optional<std::string> value = keywordValue(line, w.keyword);
      if (!value) continue;
      const std::string where = "line " + std::to_string(n) + ", " + w.keyword + "=";
      if (w.line != 0) {
        orKept([&] {
          throw RunError::badFileName(
              file, kExitCantCreate,
              where + " again after line " + std::to_string(w.line) + "; give each page once");
        });
        continue;
      }
      w.line = n;
      *w.path = orKept([&] { return systemPath(*value, file, where, separator); });
    }
  }
  return config;
}

std::string readConfig(const std::string& name) {
  try {
    return readFile(name);
  } catch (const RunError& e) {
    const bool looksLikeAnOption = !name.empty() && (name[0] == '-' || name[0] == '/');
    if (e.failure() != "File not found" || !looksLikeAnOption) throw;
    throw RunError(e.failure(), e.file(), e.exitStatus(),
                   e.detail() + "; TALLYGEN --help shows how to run it");
  }
}

}  // namespace qx
