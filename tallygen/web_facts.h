#pragma once
// What the web page and the JSON file both say of a night: the bulletin's
// values, and when it was made, in the forms both files show them.

#include <cstddef>
#include <string>
#include <string_view>

#include "tallygen/bulletins.h"
#include "tallygen/print_template.h"

namespace qx {

struct WebFacts {
  const BulletinInput& bulletin;
  std::string date;  // MM-DD-YYYY, as the bulletin shows it
  std::string time;  // HH:MM:SS
};

// The blanks around a text dropped.
std::string trimmed(const std::string& s);

// A value as a JSON number, rounded as the bulletin's templates round it.
std::string jsonNumber(const TemplateValue& value, int decimals);

// What the bulletin shows of a text field of `width` characters.
std::string shownField(std::string_view text, std::size_t width);

inline constexpr std::size_t kNameWidth = 25;
inline constexpr std::size_t kDateWidth = 8;
inline constexpr std::size_t kSymbolWidth = 3;

enum class Standing { Ranked, NewTrader, BustedTrader };
Standing standingOf(const ScoreRow& row);

// How many rows the bulletin lists.
std::size_t listed(const BulletinInput& in);

}  // namespace qx
