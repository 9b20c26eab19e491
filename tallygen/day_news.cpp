#include "tallygen/day_news.h"

#include <cmath>

#include "game/field_reader.h"
#include "game/number_text.h"
#include "game/run_error.h"

namespace qx {

DayNews parseDayNews(std::string_view bytes, const std::string& file) {
  FieldReader reader(bytes, file);
  DayNews news;
  reader.line();
  news.topNews = reader.line();
  for (float& value : news.indexHistory) {
    value = toSingle(reader.numberField(), file, "index value out of range");
    // Half the value, rounded down, is what must fit: 65535 gives 32767 and passes, 65536 gives
    // 32768 and is refused.
    if (std::floor(static_cast<double>(value) / 2.0) > 32767.0) {
      throw RunError::overflow(file, "index value out of range");
    }
  }
  return news;
}

}  // namespace qx
