#pragma once
// Readers over the bytes of one game file: the comma-and-line-end field
// reader, the number field and the whole-line reader. Reading past the end
// of the bytes is the run-time error "Input past end of file".

#include <string>
#include <string_view>

namespace qx {

class FieldReader {
 public:
  // `file` names the file in failure reports.
  FieldReader(std::string_view bytes, std::string file);

  // Leading blanks skipped, ends at a comma or CR, trailing blanks removed;
  // the comma or CR LF is consumed; a bare LF is dropped and the field goes on.
  //   "  3 ,x" -> "3";  "ab\ncd,"  -> "abcd";  ",x" -> ""
  std::string field();

  // Leading blanks skipped, ends at a blank, comma or CR; blanks after it up
  // to a comma or CR are skipped and that comma or CR LF is consumed. Returns
  // the text of the number (convert with parseNumber).
  std::string numberText();
  double numberField();

  // The whole line up to CR, blanks kept; the CR LF is consumed.
  std::string line();

  bool atEnd() const { return pos_ >= bytes_.size(); }

 private:
  [[noreturn]] void pastEnd() const;
  std::string_view numberSpan();  // the number field's bytes, line feeds and all
  void consumeLineEnd();

  std::string_view bytes_;
  std::string file_;
  std::size_t pos_ = 0;
};

}  // namespace qx
