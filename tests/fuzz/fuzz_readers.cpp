// Any bytes through every reader of the game files: a reader may refuse the
// bytes with a run-time error, never crash or read out of bounds.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "data/field_reader.h"
#include "data/game_files.h"
#include "data/run_error.h"
#include "tallygen/config.h"
#include "tallygen/day_news.h"
#include "tallygen/history_file.h"

namespace {
template <typename F>
void refusedOrRead(F&& read) {
  try {
    read();
  } catch (const qx::RunError&) {
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  refusedOrRead([&] {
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
  refusedOrRead([&] { qx::parseStocks(bytes, "stock.dat"); });
  refusedOrRead([&] { qx::parsePlayers(bytes, "qrvuser.dat", 100); });
  refusedOrRead([&] { qx::parseDayFile(bytes, "dayfile.dat"); });
  refusedOrRead([&] { qx::parseNews(bytes, "news.dat"); });
  refusedOrRead([&] { qx::parseHistory(bytes, "TALLYGEN.DAT"); });
  refusedOrRead([&] { qx::parseConfig(bytes, "TALLYGEN.CFG"); });
  refusedOrRead([&] { qx::parseDayNews(bytes, "DAYFILE.DAT"); });
  return 0;
}
