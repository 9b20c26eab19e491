#include "data/field_reader.h"

#include "data/number_text.h"
#include "data/run_error.h"

namespace qx {

namespace {
constexpr char kCR = '\r';
constexpr char kLF = '\n';
}  // namespace

FieldReader::FieldReader(std::string_view bytes, std::string file)
    : bytes_(bytes), file_(std::move(file)) {}

void FieldReader::pastEnd() const {
  throw RunError("Input past end of file", file_);
}

void FieldReader::consumeLineEnd() {
  // At a CR: take it and the LF after it.
  ++pos_;
  if (pos_ < bytes_.size() && bytes_[pos_] == kLF) ++pos_;
}

std::string FieldReader::field() {
  while (pos_ < bytes_.size() && (bytes_[pos_] == ' ' || bytes_[pos_] == kLF)) ++pos_;
  if (atEnd()) pastEnd();
  std::string text;
  while (pos_ < bytes_.size()) {
    char c = bytes_[pos_];
    if (c == ',') {
      ++pos_;
      break;
    }
    if (c == kCR) {
      consumeLineEnd();
      break;
    }
    if (c != kLF) text.push_back(c);
    ++pos_;
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string FieldReader::numberText() {
  while (pos_ < bytes_.size() && (bytes_[pos_] == ' ' || bytes_[pos_] == kLF)) ++pos_;
  if (atEnd()) pastEnd();
  std::string text;
  while (pos_ < bytes_.size()) {
    char c = bytes_[pos_];
    if (c == ' ' || c == ',' || c == kCR) break;
    if (c != kLF) text.push_back(c);
    ++pos_;
  }
  while (pos_ < bytes_.size() && bytes_[pos_] == ' ') ++pos_;
  if (pos_ < bytes_.size()) {
    if (bytes_[pos_] == ',') {
      ++pos_;
    } else if (bytes_[pos_] == kCR) {
      consumeLineEnd();
    }
  }
  return text;
}

double FieldReader::numberField() {
  return parseNumber(numberText());
}

std::string FieldReader::line() {
  if (atEnd()) pastEnd();
  std::string text;
  while (pos_ < bytes_.size() && bytes_[pos_] != kCR) text.push_back(bytes_[pos_++]);
  if (pos_ < bytes_.size()) consumeLineEnd();
  return text;
}

}  // namespace qx
