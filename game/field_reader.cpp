#include "game/field_reader.h"

#include <cstring>
#include <functional>

#include "game/number_text.h"
#include "game/run_error.h"
#include "platform/platform.h"

namespace qx {

namespace {
constexpr char kCR = '\r';
constexpr char kLF = '\n';
}  // namespace

FieldReader::FieldReader(std::string_view bytes, std::string file)
    : bytes_(bytes), file_(std::move(file)) {}

void FieldReader::pastEnd() const {
  std::string detail;
  const std::string place = record_ ? record_ + (" " + std::to_string(recordNumber_)) + " of " +
                                          std::to_string(recordCount_)
                                    : place_;
  if (!place.empty()) {
    std::size_t lines = 0;
    for (char c : bytes_) lines += c == kLF ? 1 : 0;
    detail = "the file ends in " + place;
    if (withLine_) {
      const bool partLine = !bytes_.empty() && bytes_.back() != kLF && bytes_.back() != kCR;
      detail += partLine ? ", in line " + std::to_string(lines + 1)
                         : ", after line " + std::to_string(lines);
    }
  }
  // A text-mode transfer (FTP, a git checkout) leaves line feeds alone, which
  // the game's readers pass over: every record then runs into the next.
  if (bytes_.find(kLF) != std::string_view::npos && bytes_.find(kCR) == std::string_view::npos) {
    detail += (detail.empty() ? "" : "; ") + file_ +
              " has LF line ends where the game writes CR LF (copied in text mode?); convert it: " +
              platform::lineEndFix(file_);
  }
  throw RunError::pastEnd(file_, detail);
}

bool FieldReader::onlyBlankLeft() const {
  for (std::size_t i = pos_; i < bytes_.size(); ++i) {
    const char c = bytes_[i];
    if (c == 26) return true;  // DOS end of file: nothing after it counts
    if (c != kCR && c != kLF && c != ' ') return false;
  }
  return true;
}

void FieldReader::consumeLineEnd() {
  // At a CR: take it and the LF after it.
  ++pos_;
  if (pos_ < bytes_.size() && bytes_[pos_] == kLF) ++pos_;
}

bool FieldReader::inBytes(std::string_view field) const {
  const std::less<const char*> before;
  const char* const begin = bytes_.data();
  return !before(field.data(), begin) && before(field.data(), begin + bytes_.size());
}

bool FieldReader::plainFields(std::span<std::string_view> out) {
  // fieldView's reading without its copy: a line feed anywhere sends the
  // whole record back to it.
  const char* const begin = bytes_.data();
  const char* const end = begin + bytes_.size();
  const char* p = begin + pos_;
  // Bytes above ',' are none of the three that end a field; before the last
  // byte that is not, a scan for one needs no test for the end of the bytes.
  const char* stop = end;
  while (stop != p && static_cast<unsigned char>(stop[-1]) > ',') --stop;
  const auto above = [](const char* at) { return static_cast<unsigned char>(*at) > ','; };
  for (std::string_view& field : out) {
    while (p != end && *p == ' ') ++p;
    if (p == end) return false;  // fieldView reports the end
    const char* const start = p;
    for (;; ++p) {
      if (p < stop) {
        while (above(p)) ++p;
      } else {
        while (p != end && above(p)) ++p;
        if (p == end) break;
      }
      if (*p == ',' || *p == kCR) break;
      if (*p == kLF) return false;
    }
    const char* last = p;
    while (last != start && last[-1] == ' ') --last;
    field = std::string_view(start, static_cast<std::size_t>(last - start));
    if (p != end && *p++ == kCR && p != end && *p == kLF) ++p;
  }
  pos_ = static_cast<std::size_t>(p - begin);
  return true;
}

std::string FieldReader::field() {
  return std::string(fieldView());
}

std::string_view FieldReader::fieldView() {
  const char* const bytes = bytes_.data();
  const std::size_t size = bytes_.size();
  std::size_t pos = pos_;
  while (pos < size && (bytes[pos] == ' ' || bytes[pos] == kLF)) ++pos;
  pos_ = pos;
  if (atEnd()) pastEnd();
  const std::size_t start = pos;
  bool lineFeeds = false;
  for (; pos < size; ++pos) {
    const char c = bytes[pos];
    // Most bytes are none of the three: one test passes them.
    if (static_cast<unsigned char>(c) > ',') continue;
    if (c == ',' || c == kCR) break;
    if (c == kLF) lineFeeds = true;
  }
  std::string_view text(bytes + start, pos - start);
  pos_ = pos;
  if (pos < size) {
    if (bytes[pos] == ',') {
      ++pos_;
    } else {
      consumeLineEnd();
    }
  }
  // Only a field that holds line feeds is copied, byte by byte.
  if (lineFeeds) {
    kept_.clear();
    for (char c : text) {
      if (c != kLF) kept_.push_back(c);
    }
    text = kept_;
  }
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string_view FieldReader::numberSpan() {
  while (pos_ < bytes_.size() && (bytes_[pos_] == ' ' || bytes_[pos_] == kLF)) ++pos_;
  if (atEnd()) pastEnd();
  const std::size_t start = pos_;
  while (pos_ < bytes_.size()) {
    char c = bytes_[pos_];
    if (c == ' ' || c == ',' || c == kCR) break;
    ++pos_;
  }
  const std::string_view span = bytes_.substr(start, pos_ - start);
  while (pos_ < bytes_.size() && bytes_[pos_] == ' ') ++pos_;
  if (pos_ < bytes_.size()) {
    if (bytes_[pos_] == ',') {
      ++pos_;
    } else if (bytes_[pos_] == kCR) {
      consumeLineEnd();
    }
  }
  return span;
}

std::string FieldReader::numberText() {
  std::string text;
  for (char c : numberSpan()) {
    if (c != kLF) text.push_back(c);
  }
  return text;
}

double FieldReader::numberField() {
  // parseNumber passes over line feeds itself.
  return parseNumber(numberSpan());
}

std::string FieldReader::line() {
  if (atEnd()) pastEnd();
  const std::size_t start = pos_;
  const void* cr = std::memchr(bytes_.data() + start, kCR, bytes_.size() - start);
  pos_ =
      cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - bytes_.data()) : bytes_.size();
  std::string text(bytes_.substr(start, pos_ - start));
  if (pos_ < bytes_.size()) consumeLineEnd();
  return text;
}

}  // namespace qx
