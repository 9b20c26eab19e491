#include "files/commit_record_format.h"

#include <charconv>
#include <cstdio>

#include "files/commit_record.h"

namespace qx {

namespace {

constexpr const char* kRecordHead = "QX-COMMIT 2";
// The head of the records of earlier releases, which named files by identity;
// their content fields are read, the rest is not needed.
constexpr const char* kFirstRecordHead = "QX-COMMIT 1";

std::vector<std::string> split(const std::string& text, char by) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find(by, start);
    parts.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

template <typename T>
bool number(const std::string& text, T& value, int base = 10) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

std::string hex(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

std::string formatEntry(const RecordEntry& e) {
  return e.given + "\t" + e.target + "\t" + e.temp + "\t" + (e.kept.empty() ? "-" : e.kept) + "\t" +
         std::to_string(e.newSize) + "\t" + hex(e.newSum) + "\t" + std::to_string(e.beforeSize) +
         "\t" + hex(e.beforeSum) + "\n";
}

// An earlier release's state field: "-" or device:inode:size:modified:changed.
bool sizeOfFirstState(const std::string& text, long long& size) {
  if (text == "-") {
    size = -1;
    return true;
  }
  const std::vector<std::string> p = split(text, ':');
  return p.size() == 5 && number(p[2], size) && size >= 0;
}

bool parseEntry(const std::vector<std::string>& f, bool first, RecordEntry& e) {
  if (f.size() != 8) return false;
  e.given = f[0];
  e.target = f[1];
  e.temp = f[2];
  if (first) {
    long long ignored = 0;
    return sizeOfFirstState(f[3], ignored) && number(f[4], e.newSize) &&
           number(f[5], e.newSum, 16) && sizeOfFirstState(f[6], e.beforeSize) &&
           number(f[7], e.beforeSum, 16);
  }
  e.kept = f[3] == "-" ? std::string() : f[3];
  return number(f[4], e.newSize) && number(f[5], e.newSum, 16) &&
         (f[6] == "-1" || number(f[6], e.beforeSize)) && number(f[7], e.beforeSum, 16);
}

}  // namespace

bool parseRecord(const std::string& bytes, std::vector<RecordEntry>& entries) {
  std::vector<std::string> lines = split(bytes, '\n');
  if (lines.size() < 2 || !lines.back().empty()) return false;
  const bool first = lines[0] == kFirstRecordHead;
  if (lines[0] != kRecordHead && !first) return false;
  if (lines.size() - 2 > kMostRecordEntries) return false;
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    RecordEntry e;
    if (!parseEntry(split(lines[i], '\t'), first, e)) return false;
    if (e.given == "-1") return false;
    entries.push_back(std::move(e));
  }
  return !entries.empty();
}

std::string formatRecord(const std::vector<RecordEntry>& entries) {
  std::string text = std::string(kRecordHead) + "\n";
  for (const auto& e : entries) text += formatEntry(e);
  return text;
}

}  // namespace qx
