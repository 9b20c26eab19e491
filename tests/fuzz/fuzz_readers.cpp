// Any bytes through every reader of the game files: a reader may refuse the
// bytes with one of the readers' failures on the file it was given, never
// crash, read out of bounds or fail in any other way.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "game/field_reader.h"
#include "game/game_files.h"
#include "game/run_error.h"
#include "tallygen/config.h"
#include "tallygen/day_news.h"
#include "tallygen/history_file.h"

namespace {
bool isReaderFailure(const std::string& failure) {
  for (const char* known : {"Input past end of file", "Overflow", "Bad player count",
                            "Too many players", "Too many records", "Data past the last record"}) {
    if (failure == known) return true;
  }
  return false;
}

// `alsoRefused`: a failure of this file's own beside the readers' ones.
template <typename F>
void refusedOrRead(const char* file, F&& read, const char* alsoRefused = "") {
  try {
    read();
  } catch (const qx::RunError& e) {
    const bool known = isReaderFailure(e.failure()) || e.failure() == alsoRefused;
    if (e.file() != file || !known) std::abort();
  }
}

// The record reader's plain path against the field reader, record by record:
// the same fields and the same place after them, or declined with nothing
// read, and declined only where a field holds a line feed or the bytes end.
void plainFieldsAgree(std::string_view bytes, std::size_t perRecord) {
  qx::FieldReader fast(bytes, "f"), slow(bytes, "f");
  std::vector<std::string_view> views(perRecord);
  while (!slow.atEnd()) {
    const std::string_view before = fast.rest();
    if (!fast.plainFields(views)) {
      if (fast.rest() != before) std::abort();
      try {
        for (std::size_t i = 0; i < perRecord; ++i) slow.fieldView();
      } catch (const qx::RunError&) {
        return;  // the bytes end first
      }
      // Every CR ends a field and takes the LF after it; any other LF is a field's.
      const std::string_view read = before.substr(0, before.size() - slow.rest().size());
      for (std::size_t i = 0; i < read.size(); ++i) {
        if (read[i] == '\n' && (i == 0 || read[i - 1] != '\r')) return;
      }
      std::abort();
    }
    for (std::string_view view : views) {
      if (!fast.inBytes(view) || view != slow.fieldView()) std::abort();
    }
    if (fast.rest() != slow.rest()) std::abort();
  }
  if (!fast.atEnd()) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  plainFieldsAgree(bytes, size ? 1 + data[0] % 18 : 1);
  refusedOrRead("f", [&] {
    qx::FieldReader r(bytes, "f");
    // The first byte picks the reader for each step, as the files mix them.
    for (std::size_t i = 0; !r.atEnd(); ++i) {
      switch ((size ? data[i % size] : 0) % 3) {
        case 0:
          r.field();
          break;
        case 1:
          r.numberField();
          break;
        default:
          r.line();
          break;
      }
    }
  });
  refusedOrRead("stock.dat", [&] { qx::parseStocks(bytes, "stock.dat"); });
  refusedOrRead("qrvuser.dat", [&] { qx::parsePlayers(bytes, "qrvuser.dat", 100); });
  refusedOrRead("dayfile.dat", [&] { qx::parseDayFile(bytes, "dayfile.dat"); });
  refusedOrRead("news.dat", [&] { qx::parseNews(bytes, "news.dat"); });
  refusedOrRead("TALLYGEN.DAT", [&] { qx::parseHistory(bytes, "TALLYGEN.DAT"); });
  // A path naming a Windows drive, or a page named twice, is the configuration's own refusal.
  refusedOrRead(
      "TALLYGEN.CFG", [&] { qx::parseConfig(bytes, "TALLYGEN.CFG", '/'); },
      "Bad file name or number");
  refusedOrRead("DAYFILE.DAT", [&] { qx::parseDayNews(bytes, "DAYFILE.DAT"); });
  return 0;
}
