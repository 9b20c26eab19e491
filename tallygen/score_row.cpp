#include "tallygen/score_row.h"

#include <algorithm>
#include <array>

#include "game/number_text.h"
#include "game/run_error.h"
#include "tallygen/history_file.h"
#include "tallygen/row_count.h"

namespace qx {

ScorePlayers::ScorePlayers(std::string bytes) : bytes_(std::move(bytes)) {
  FieldReader reader(bytes_, kPlayerFile);
  count = toSingle(reader.numberField(), kPlayerFile, "player count");
  const std::size_t n = rowsFor(count);
  if (n > static_cast<std::size_t>(kScoreboardCapacity)) {
    throw tooMany("players", n, kScoreboardCapacity, kPlayerFile);
  }
  rows.resize(n);
  readPlayers(bytes_, n, [&] {
    std::size_t p = 0;
    for (auto& row : rows) {
      reader.setPlace("player record", ++p, n);
      PlayerFields& fields = row.player;
      std::array<std::string_view, kPlayerFields> plain;
      if (reader.plainFields(plain)) {
        fields.name = plain[0];
        fields.cash = plain[1];
        fields.lastTradeDate = plain[2];
        std::copy(plain.begin() + kFirstHoldingField - 1, plain.end(), fields.holdings.begin());
        continue;
      }
      fields.name = held(reader, reader.fieldView());
      fields.cash = held(reader, reader.fieldView());
      fields.lastTradeDate = held(reader, reader.fieldView());
      for (auto& holding : fields.holdings) holding = held(reader, reader.fieldView());
    }
  });
  checkPlayersLeftOver(reader, bytes_, kPlayerFile, n);
}

}  // namespace qx
