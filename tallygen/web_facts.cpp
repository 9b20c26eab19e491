#include "tallygen/web_facts.h"

namespace qx {

std::string trimmed(const std::string& s) {
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::string jsonNumber(const TemplateValue& value, int decimals) {
  std::string form = std::string(15, '#');
  if (decimals > 0) form += "." + std::string(static_cast<std::size_t>(decimals), '#');
  std::string text = trimmed(CompiledTemplate(form).render({value}));
  if (!text.empty() && text[0] == '%') text.erase(0, 1);  // wider than the field: as it is
  if (!text.empty() && text[0] == '.') text.insert(0, "0");
  if (text.rfind("-.", 0) == 0) text.insert(1, "0");
  return text.empty() ? "0" : text;
}

std::string shownField(std::string_view text, std::size_t width) {
  std::string shown = withoutEscape(std::string(text.substr(0, width)));
  while (!shown.empty() && shown.back() == ' ') shown.pop_back();
  return shown;
}

Standing standingOf(const ScoreRow& row) {
  if (row.yesterdayWorth == -1) return Standing::NewTrader;
  if (row.yesterdayWorth == 0) return Standing::BustedTrader;
  return Standing::Ranked;
}

std::size_t listed(const BulletinInput& in) {
  std::size_t n = 0;
  while (n < in.rows.size() && static_cast<float>(n + 1) <= in.playerCount) ++n;
  return n;
}

}  // namespace qx
