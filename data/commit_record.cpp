#include "data/commit_record.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "data/file_errors.h"
#include "data/file_names.h"
#include "data/file_read.h"
#include "data/run_error.h"

namespace qx {

namespace {

constexpr const char* kRecordHead = "QX-COMMIT 1";

struct Entry {
  std::string given;   // the name the run replaced
  std::string target;  // the file it reached
  std::string temp;
  FileState temporary;
  long long newSize = 0;
  std::uint64_t newSum = 0;
  FileState before;
  std::uint64_t beforeSum = 0;
};

std::string stateText(const FileState& s) {
  if (!s.exists) return "-";
  return std::to_string(s.device) + ":" + std::to_string(s.inode) + ":" + std::to_string(s.size) +
         ":" + std::to_string(s.modifiedNanos) + ":" + std::to_string(s.changedNanos);
}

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

bool parseState(const std::string& text, FileState& s) {
  if (text == "-") {
    s = {};
    return true;
  }
  std::vector<std::string> p = split(text, ':');
  unsigned long long device = 0, inode = 0;
  s.exists = true;
  bool ok = p.size() == 5 && number(p[0], device) && number(p[1], inode) && number(p[2], s.size) &&
            number(p[3], s.modifiedNanos) && number(p[4], s.changedNanos);
  s.device = device;
  s.inode = inode;
  return ok;
}

std::string hex(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

std::string formatEntry(const Entry& e) {
  return e.given + "\t" + e.target + "\t" + e.temp + "\t" + stateText(e.temporary) + "\t" +
         std::to_string(e.newSize) + "\t" + hex(e.newSum) + "\t" + stateText(e.before) + "\t" +
         hex(e.beforeSum) + "\n";
}

bool parseRecord(const std::string& bytes, std::vector<Entry>& entries) {
  std::vector<std::string> lines = split(bytes, '\n');
  if (lines.size() < 2 || lines[0] != kRecordHead || !lines.back().empty()) return false;
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    std::vector<std::string> f = split(lines[i], '\t');
    Entry e;
    if (f.size() != 8 || !parseState(f[3], e.temporary) || !number(f[4], e.newSize) ||
        !number(f[5], e.newSum, 16) || !parseState(f[6], e.before) ||
        !number(f[7], e.beforeSum, 16)) {
      return false;
    }
    e.given = f[0];
    e.target = f[1];
    e.temp = f[2];
    entries.push_back(std::move(e));
  }
  return !entries.empty();
}

// The content of a file exactly at `path`, or nothing when it cannot be read.
bool contentSum(const std::string& path, std::uint64_t& sum) {
  try {
    sum = contentChecksum(readFileExactly(path));
    return true;
  } catch (const RunError&) {
    return false;
  }
}

bool sameIdentity(const FileState& a, const FileState& b) {
  return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
}

// Only names of this folder, reaching the recorded file as they reach it now,
// with a temporary name of that file: a record can move nothing else.
bool entryIsOurs(const Entry& e) {
  const bool bare = !e.given.empty() && platform::rootLength(e.given) == 0 &&
                    std::none_of(e.given.begin(), e.given.end(), platform::isSeparator);
  if (!bare) return false;
  try {
    if (followLinks(resolvePath(e.given), e.given) != e.target) return false;
  } catch (const RunError&) {
    return false;
  }
  const PathParts target = splitPath(e.target);
  const PathParts temp = splitPath(e.temp);
  return temp.folder == target.folder && isTemporaryNameOf(temp.name, target.folder, target.name);
}

bool inPlace(const Entry& e) {
  std::uint64_t sum = 0;
  FileState now = fileStateOf(e.target);
  return sameIdentity(now, e.temporary) && now.size == e.newSize && contentSum(e.target, sum) &&
         sum == e.newSum;
}

bool readyToRename(const Entry& e, std::string& why) {
  std::uint64_t sum = 0;
  FileState temp = fileStateOf(e.temp);
  if (!sameIdentity(temp, e.temporary) || temp.size != e.newSize || !contentSum(e.temp, sum) ||
      sum != e.newSum) {
    why = "the new " + e.given + " was lost or damaged";
    return false;
  }
  FileState now = fileStateOf(e.target);
  bool unchanged =
      now == e.before && (!now.exists || (contentSum(e.target, sum) && sum == e.beforeSum));
  if (!unchanged) {
    why = e.given + " has changed since";
    return false;
  }
  return true;
}

void removeRecord(const std::string& record) {
  const platform::Error error = platform::removeFile(record);
  if (error && error.kind != platform::ErrorKind::NotFound) {
    failDurable(error, record, "removal of the commit record", "");
  }
  noteNameRemoved(record);
}

}  // namespace

void replaceFilesCommitted(const std::vector<FileContent>& files, const std::string& recordPath,
                           FileOps& ops) {
  std::vector<PreparedFile> prepared;  // the files, then the record
  bool recorded = false;
  try {
    std::string text = std::string(kRecordHead) + "\n";
    for (const auto& f : files) {
      prepared.push_back(writeTemporary(f.path, f.bytes, ops));
      const PreparedFile& p = prepared.back();
      if (p.temp.empty()) {
        throw RunError("Path/File access error", p.shown, kExitCantCreate,
                       "a character device, not a regular file; it is never replaced");
      }
      Entry e{f.path,
              p.target,
              p.temp,
              p.temporary,
              static_cast<long long>(f.bytes.size()),
              contentChecksum(f.bytes),
              p.before,
              0};
      if (p.before.exists) e.beforeSum = contentChecksum(readFileExactly(p.target));
      text += formatEntry(e);
    }
    prepared.push_back(writeTemporary(recordPath, text, ops));
    // The record and the new files reach the disk together: recovery proves
    // each file against the record's checksums, so a record whose files did
    // not all arrive is discarded, never half carried out.
    syncTemporaries(prepared, ops);
    installPrepared(prepared.back(), ops, {});
    recorded = true;
    syncFoldersOf(prepared, ops, "nothing was changed");
  } catch (...) {
    if (recorded && !platform::removeFile(prepared.back().target)) {
      noteNameRemoved(prepared.back().target);
    }
    discardPrepared(prepared);
    throw;
  }
  const std::string record = prepared.back().target;
  prepared.pop_back();
  // From here the update is decided: what this run does not finish, the
  // next run finishes from the record.
  for (const auto& p : prepared) {
    installPrepared(p, ops,
                    "the update is recorded in " + recordPath + " and the next run ends it");
  }
  syncFoldersOf(prepared, ops, "the update was applied but may not be on disk");
  // Once the renames are on disk the record is spent; one that comes back
  // after a crash finds every file in place and is only removed.
  removeRecord(record);
}

Recovery recoverInterruptedCommit(const std::string& recordPath, FileOps& ops) {
  const std::string record = followLinks(resolvePath(recordPath), recordPath);
  if (!fileStateOf(record).exists) return {};
  std::vector<Entry> entries;
  std::string why;
  bool readable = false;
  try {
    readable = parseRecord(readFileExactly(record), entries);
  } catch (const RunError&) {
  }
  if (!readable) why = "the record cannot be read";
  bool ours = readable;
  for (const auto& e : entries) ours = ours && entryIsOurs(e);
  if (readable && !ours) why = "the record names files it does not own";

  std::vector<PreparedFile> toRename;
  bool finishable = readable && ours;
  for (const auto& e : entries) {
    if (!finishable) break;
    if (inPlace(e)) continue;
    if (!readyToRename(e, why)) {
      finishable = false;
      break;
    }
    PreparedFile p;
    p.shown = e.given;
    p.target = e.target;
    p.temp = e.temp;
    toRename.push_back(p);
  }

  if (!finishable) {
    for (const auto& e : entries) {
      if (entryIsOurs(e) && !platform::removeFile(e.temp)) noteNameRemoved(e.temp);
    }
    removeRecord(record);
    return {Recovery::Discarded, why};
  }
  const std::string consequence = "the interrupted update was finished but may not be on disk";
  for (const auto& p : toRename) installPrepared(p, ops, "the next run tries again");
  syncFoldersOf(toRename, ops, consequence);
  removeRecord(record);
  return {Recovery::Finished, {}};
}

}  // namespace qx
