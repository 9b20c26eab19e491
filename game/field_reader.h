#pragma once
// Readers over the bytes of one game file: the comma-and-line-end field
// reader, the number field and the whole-line reader. Reading past the end
// of the bytes is the run-time error "Input past end of file".

#include <span>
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
  // The same field as a view, good until the next read: into the bytes read,
  // or, for a field that held line feeds, into the reader's own copy.
  std::string_view fieldView();
  // Whether a view fieldView gave lies in the bytes read (and so lives as
  // long as they do), not in the reader's copy.
  bool inBytes(std::string_view field) const;
  // The next fields, one for each view of `out`, as fieldView gives them,
  // when none of them holds a line feed and the bytes do not end before the
  // last begins: every view then lies in the bytes read. Otherwise nothing is
  // read and false is returned, for fieldView to read them one by one.
  //   "a ,b\r\n c" into 3 -> "a", "b", "c";  "a\nb,c" into 2 -> false
  bool plainFields(std::span<std::string_view> out);

  // Leading blanks skipped, ends at a blank, comma or CR; blanks after it up
  // to a comma or CR are skipped and that comma or CR LF is consumed. Returns
  // the text of the number (convert with parseNumber).
  std::string numberText();
  double numberField();

  // The whole line up to CR, blanks kept; the CR LF is consumed.
  std::string line();

  bool atEnd() const { return pos_ >= bytes_.size(); }

  // What is being read ("stock record 12 of 15"), for the failure at the end
  // of the bytes: «Input past end of file (the file ends in stock record 12
  // of 15, line 12)».
  // A place that is a line already ("line 12 of 19") gets no line number.
  void setPlace(std::string place, bool withLine = true) {
    place_ = std::move(place);
    withLine_ = withLine;
    record_ = nullptr;
  }
  // setPlace("<record> <n> of <of>"), its text made only when it is reported.
  void setPlace(const char* record, std::size_t n, std::size_t of) {
    record_ = record;
    recordNumber_ = n;
    recordCount_ = of;
    withLine_ = true;
  }

  // Whether only blank lines and a DOS end-of-file byte (26) are left.
  bool onlyBlankLeft() const;
  // What is left, from where the last field ended.
  std::string_view rest() const {
    return bytes_.substr(pos_ < bytes_.size() ? pos_ : bytes_.size());
  }

 private:
  [[noreturn]] void pastEnd() const;
  std::string_view numberSpan();  // the number field's bytes, line feeds and all
  void consumeLineEnd();

  std::string_view bytes_;
  std::string file_;
  std::string place_;
  const char* record_ = nullptr;  // with the two numbers, the place when set
  std::size_t recordNumber_ = 0, recordCount_ = 0;
  bool withLine_ = true;
  std::string kept_;  // a field's bytes without its line feeds
  std::size_t pos_ = 0;
};

}  // namespace qx
