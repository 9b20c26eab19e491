// Any bytes through every reader of the game files: a reader may refuse the
// bytes with one of the readers' failures on the file it was given, never
// crash, read out of bounds or fail in any other way.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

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
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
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
