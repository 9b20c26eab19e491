#include "screen/ansi_screen.h"

#include <algorithm>
#include <cstring>

#include "screen/cp437.h"
#include "screen/pc_colour.h"

namespace qx {

namespace {

// The bytes of a screen difference go into a std::string, or in a signal
// handler, where nothing may allocate, into this fixed buffer.
class FixedBytes {
 public:
  FixedBytes(char* data, std::size_t capacity) : data_(data), capacity_(capacity) {}
  void append(const char* bytes, std::size_t count) {
    // What doesn't fit is dropped, so size_ never passes capacity_ and this subtraction can't
    // wrap.
    count = std::min(count, capacity_ - size_);
    std::memcpy(data_ + size_, bytes, count);
    size_ += count;
  }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  char* data_;
  std::size_t capacity_;
  std::size_t size_ = 0;
};

template <typename Out>
void appendText(Out& out, const char* text) {
  out.append(text, std::strlen(text));
}

template <typename Out>
void appendNumber(Out& out, int value) {
  char digits[12];
  int n = sizeof digits;
  // Digits are filled in from the right. The body runs once even for 0, which gives «0»; the value
  // must not be negative.
  do {
    digits[--n] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && n > 0);
  out.append(digits + n, sizeof digits - static_cast<std::size_t>(n));
}

template <typename Out>
void appendSgr(Out& out, std::uint8_t attribute, SgrForm form) {
  const int fg = attribute & 15;
  const int bg = (attribute >> 4) & 7;
  const bool blink = attribute & 128;
  const auto parameter = [&](int n, bool first = false) {
    if (!first) appendText(out, ";");
    appendNumber(out, n);
  };
  appendText(out, "\x1b[");
  switch (form) {
    case SgrForm::Whole:
      parameter(0, true);
      parameter((fg & 8 ? 90 : 30) + ansiColour(fg & 7));
      parameter(40 + ansiColour(bg));
      if (blink) parameter(5);
      break;
    case SgrForm::Reset:
      parameter(0, true);
      if (fg & 8) parameter(1);
      if ((fg & 7) != kLightGrey) parameter(30 + ansiColour(fg & 7));
      if (bg != kBlack) parameter(40 + ansiColour(bg));
      if (blink) parameter(5);
      break;
    case SgrForm::Bright:
      parameter(1, true);
      parameter(30 + ansiColour(fg & 7));
      break;
    case SgrForm::Foreground:
      parameter(30 + ansiColour(fg & 7), true);
      break;
  }
  appendText(out, "m");
}

template <typename Out>
void appendDifference(Out& out, const TextScreen* before, const TextScreen& after, int rows,
                      int columns) {
  int current = -1;  // attribute the terminal is set to; unknown at first
  int cursorRow = 0, cursorColumn = 0;
  for (int row = 1; row <= std::min(rows, kScreenRows); ++row) {
    for (int column = 1; column <= std::min(columns, kScreenColumns); ++column) {
      const Cell& cell = after.at(row, column);
      if (before && before->at(row, column) == cell) continue;
      if (row != cursorRow || column != cursorColumn) {
        appendText(out, "\x1b[");
        appendNumber(out, row);
        appendText(out, ";");
        appendNumber(out, column);
        appendText(out, "H");
      }
      if (cell.attribute != current) {
        appendSgr(out, cell.attribute, SgrForm::Whole);
        current = cell.attribute;
      }
      char utf8[4];
      out.append(utf8, static_cast<std::size_t>(encodeUtf8(cp437ToUnicode(cell.character), utf8)));
      cursorRow = row;
      cursorColumn = column + 1;  // at the last column the cursor stays put
      if (cursorColumn > std::min(columns, kScreenColumns)) cursorRow = 0;
    }
  }
}

}  // namespace

int ansiColour(int pc) {
  // Bit 1 stays where it is: 1 becomes 4, 3 becomes 6, 4 becomes 1.
  return (pc & 2) | ((pc & 1) << 2) | ((pc & 4) >> 2);
}

std::string sgrFor(std::uint8_t attribute, SgrForm form) {
  std::string s;
  appendSgr(s, attribute, form);
  return s;
}

std::string screenDifference(const std::optional<TextScreen>& before, const TextScreen& after,
                             int rows, int columns) {
  std::string out;
  appendDifference(out, before ? &*before : nullptr, after, rows, columns);
  return out;
}

std::size_t screenDifferenceInto(char* out, std::size_t capacity, const TextScreen* before,
                                 const TextScreen& after, int rows, int columns) {
  FixedBytes bytes(out, capacity);
  appendDifference(bytes, before, after, rows, columns);
  return bytes.size();
}

std::string terminalEnterSequence() {
  return kTerminalEnter;
}

std::string terminalRestoreSequence() {
  return kTerminalRestore;
}

}  // namespace qx
