#include "tallygen/json_file.h"

#include "screen/cp437.h"

namespace qx {

std::string jsonString(const std::string& cp437) {
  std::string out = "\"";
  for (char c : cp437) {
    const char32_t code = cp437ToUnicode(static_cast<std::uint8_t>(c));
    if (code == U'"' || code == U'\\') {
      out += '\\';
      out += static_cast<char>(code);
    } else if (code < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[(code >> 4) & 0xF];
      out += kHex[code & 0xF];
    } else {
      appendUtf8(out, code);
    }
  }
  return out + "\"";
}

std::string standingsJson(const WebFacts& facts) {
  const BulletinInput& in = facts.bulletin;
  std::string json = "{\n  \"format\": 1,\n  \"board\": " + jsonString(in.config.systemName) +
                     ",\n  \"date\": " + jsonString(facts.date) +
                     ",\n  \"time\": " + jsonString(facts.time) + ",\n  \"quotes\": [";
  for (std::size_t i = 0; i < in.featured.size(); ++i) {
    const FeaturedStock& f = in.featured[i];
    json += std::string(i ? "," : "") +
            "\n    {\"symbol\": " + jsonString(shownField(f.symbol, kSymbolWidth)) +
            ", \"price\": " + jsonNumber(f.price, 2) + "}";
  }
  json += "\n  ],\n  \"topNews\": " + jsonString(in.news.topNews) + ",\n  \"index\": [";
  for (std::size_t d = 0; d < in.news.indexHistory.size(); ++d) {
    json += std::string(d ? ", " : "") + jsonNumber(in.news.indexHistory[d], 3);
  }
  json += "],\n  \"players\": [";
  for (std::size_t i = 0; i < listed(in); ++i) {
    const ScoreRow& row = in.rows[i];
    const Standing standing = standingOf(row);
    json += std::string(i ? "," : "") + "\n    {\"rank\": " + std::to_string(i + 1) +
            ", \"name\": " + jsonString(shownField(row.player.name, kNameWidth)) +
            ", \"lastTraded\": " +
            jsonString(shownField(shortTradeDate(row.player.lastTradeDate), kDateWidth)) +
            ", \"netWorth\": " + jsonNumber(row.netWorth, 2);
    if (standing == Standing::Ranked) {
      json += ", \"yesterdayNetWorth\": " + jsonNumber(row.yesterdayWorth, 2) +
              ", \"percentChange\": " + jsonNumber(row.percentChange, 1) +
              ", \"standing\": \"ranked\"}";
    } else {
      json += std::string(", \"yesterdayNetWorth\": null, \"percentChange\": null") +
              ", \"standing\": \"" + (standing == Standing::NewTrader ? "new" : "busted") + "\"}";
    }
  }
  json += "\n  ]\n}\n";
  return json;
}

}  // namespace qx
