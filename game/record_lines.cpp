#include "game/record_lines.h"

#include <algorithm>

namespace qx {

namespace {

// The lines as the game's reader sees them: each ends at a CR (the LF after
// it is part of the line end, any other LF is passed over), and a byte 26
// ends the file.
std::vector<std::string> readerLines(std::string_view bytes) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == 26) break;
    if (c == '\r') {
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else if (c != '\n') {
      lines.back().push_back(c);
    }
  }
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

std::vector<std::string> splitFields(const std::string& line) {
  std::vector<std::string> fields(1);
  for (char c : line) {
    if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back().push_back(c);
    }
  }
  return fields;
}

bool isBlank(const std::string& text) {
  return text.find_first_not_of(' ') == std::string::npos;
}

// What the number reader takes as a number: blanks anywhere, a sign, digits
// with one point, an exponent after E or D. An empty field reads as 0.
bool isNumberText(const std::string& field) {
  std::string t;
  for (char c : field) {
    if (c != ' ') t.push_back(c);
  }
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  }
  if (t.empty()) return true;
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'E' || t[i] == 'e' || t[i] == 'D' || t[i] == 'd')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const std::size_t start = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    if (i == start) return false;
  }
  return i == t.size();
}

bool holdsNumber(const RecordLines& layout, int field) {
  return std::find(layout.numbers.begin(), layout.numbers.end(), field) != layout.numbers.end();
}

// The first field (1 on) that is no number where one belongs, from field
// `from` of the record on; `shift` fields of the line come before the first.
int misfitField(const RecordLines& layout, const std::vector<std::string>& fields, int from,
                int shift) {
  for (int f = from; f <= layout.fields; ++f) {
    if (holdsNumber(layout, f) && !isNumberText(fields[static_cast<std::size_t>(f - 1 + shift)])) {
      return f;
    }
  }
  return 0;
}

// Whether the `extra` fields more than a record has came from commas in
// its name: the pieces after the first are no numbers, and the fields after
// them fit their places.
bool nameHoldsComma(const RecordLines& layout, const std::vector<std::string>& fields, int extra) {
  if (holdsNumber(layout, 1)) return false;
  for (int f = 1; f <= extra; ++f) {
    if (isNumberText(fields[static_cast<std::size_t>(f)])) return false;
  }
  return misfitField(layout, fields, 2, extra) == 0;
}

std::string withFields(int count) {
  return std::to_string(count) + (count == 1 ? " field" : " fields");
}

}  // namespace

std::vector<std::string> damagedLines(std::string_view bytes, const RecordLines& layout) {
  std::vector<std::string> found;
  if (bytes.find('\n') != std::string_view::npos && bytes.find('\r') == std::string_view::npos) {
    return found;
  }
  const std::vector<std::string> lines = readerLines(bytes);
  for (std::size_t i = static_cast<std::size_t>(layout.firstLine - 1); i < lines.size(); ++i) {
    const std::size_t record = i + 2 - static_cast<std::size_t>(layout.firstLine);
    const std::string at = "line " + std::to_string(i + 1);
    const bool announced = record <= layout.records;
    const std::string which =
        announced ? ", " + layout.record + " " + std::to_string(record) + ","
                  : ", after the " + std::to_string(layout.records) + " " + layout.record + "s,";
    if (isBlank(lines[i])) {
      if (!announced) continue;
      found.push_back(at + " is empty, where " + layout.record + " " + std::to_string(record) +
                      " belongs");
      continue;
    }
    const std::vector<std::string> fields = splitFields(lines[i]);
    const int count = static_cast<int>(fields.size());
    // A last line cut short is where the file ends, which the reader says.
    const bool cutShort = i + 1 == lines.size() && !bytes.empty() && bytes.back() != '\r' &&
                          bytes.back() != '\n' && bytes.find(char{26}) == std::string_view::npos;
    if (announced && count < layout.fields && cutShort) break;
    if (count != layout.fields) {
      std::string text = at + which + " has " + withFields(count) + " where " +
                         std::to_string(layout.fields) + " belong";
      const int extra = count - layout.fields;
      if (extra > 0 && nameHoldsComma(layout, fields, extra)) {
        std::string name = fields[0];
        for (int f = 1; f <= extra; ++f) name += "," + fields[static_cast<std::size_t>(f)];
        const std::size_t first = name.find_first_not_of(' ');
        text += ": the name \"" + name.substr(first == std::string::npos ? 0 : first) +
                "\" holds a comma";
      }
      found.push_back(std::move(text));
      continue;
    }
    if (const int f = misfitField(layout, fields, 1, 0); f != 0) {
      found.push_back(at + which + " has \"" + fields[static_cast<std::size_t>(f - 1)] +
                      "\" as field " + std::to_string(f) + ", where a number belongs");
    }
  }
  return found;
}

std::optional<std::string> damagedLine(std::string_view bytes, const RecordLines& layout) {
  std::vector<std::string> found = damagedLines(bytes, layout);
  if (found.empty()) return std::nullopt;
  return std::move(found.front());
}

RunError atDamagedLine(const RunError& failure, std::string_view bytes, const RecordLines& layout) {
  std::vector<std::string> lines = damagedLines(bytes, layout);
  if (lines.empty()) return failure;
  RunError atLine(failure.failure(), failure.file(), failure.exitStatus(), lines.front());
  lines.erase(lines.begin());
  return atLine.alsoAt(std::move(lines));
}

}  // namespace qx
