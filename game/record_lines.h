#pragma once
// Where a file of one record a line stops making sense, for the failure that
// found it damaged: the line, and what is wrong with it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/run_error.h"

namespace qx {

struct RecordLines {
  std::string record;        // "player record"
  int fields = 0;            // a record's fields, all on its line
  int firstLine = 1;         // the line of record 1
  std::size_t records = 0;   // the records the file announces
  std::vector<int> numbers;  // the fields (1 on) whose place holds a number
};

// The first line from record 1 on that no record can be: empty, with more or
// fewer fields than a record has, or with a field that is no number where a
// number belongs. After the announced records, whole records and blank lines
// are no damage. A comma is named only where the fields after it fit, so the
// name holds it. Nothing when every line fits, or when the lines end in LF
// alone (the reader's own word on that says why).
//   " 2\r\nA,1\r\n\r\nB,2\r\n", {"player record", 2, 2, 2, {2}}
//     -> "line 3 is empty, where player record 2 belongs"
//   "A,1,x\r\n", {"record", 2, 1, 1, {2}}
//     -> "line 1, record 1, has 3 fields where 2 belong"
//   "A, B,1\r\n" -> "line 1, record 1, has 3 fields where 2 belong: the name "A, B"
//     holds a comma"
std::optional<std::string> damagedLine(std::string_view bytes, const RecordLines& layout);
// Every such line, in file order, each worded as damagedLine words it: the
// first is damagedLine's.
std::vector<std::string> damagedLines(std::string_view bytes, const RecordLines& layout);

// `failure` with the first damaged line as its detail when one is found, and
// every later one as a later detail (RunError::laterDetails); else as it is.
RunError atDamagedLine(const RunError& failure, std::string_view bytes, const RecordLines& layout);

}  // namespace qx
