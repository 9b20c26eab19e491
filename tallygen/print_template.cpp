#include "tallygen/print_template.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "game/number_text.h"
#include "game/run_error.h"

namespace qx {

namespace {

// Only the program's own templates and values reach these: a print that
// fails is a fault in the program.
[[noreturn]] void illegalFunctionCall() {
  programFault("Illegal function call");
}
[[noreturn]] void typeMismatch() {
  programFault("Type mismatch");
}

char at(std::string_view t, std::size_t i) {
  return i < t.size() ? t[i] : '\0';
}

bool startsNumberField(std::string_view t, std::size_t i) {
  char c = at(t, i);
  return c == '#' || (c == '$' && at(t, i + 1) == '$') || (c == '.' && at(t, i + 1) == '#');
}

// Field forms of the template language that no template of the system uses.
bool reservedAt(std::string_view t, std::size_t i) {
  char c = t[i];
  return c == '!' || c == '&' || c == '_' || (c == '*' && at(t, i + 1) == '*') ||
         (c == '+' && startsNumberField(t, i + 1));
}

bool reservedSuffix(std::string_view t, std::size_t end) {
  char c = at(t, end);
  return c == '-' || c == '+' || t.substr(end, 4) == "^^^^";
}

ExactDecimal magnitudeOf(const TemplateValue& value) {
  if (const auto* i = std::get_if<std::int32_t>(&value))
    return exactDecimal(static_cast<double>(*i));
  if (const auto* f = std::get_if<float>(&value)) {
    if (!std::isfinite(*f)) programFault("a print of a value that is not finite");
    return exactDecimal(static_cast<double>(*f));
  }
  typeMismatch();
}

std::string exponentForm(const TemplateField& field, const ExactDecimal& x) {
  const int significant = std::max(1, field.intPositions - 1 + field.decimals);
  ExactDecimal r = roundToSignificant(x, significant);
  std::string mantissa = r.digits;
  mantissa.resize(static_cast<std::size_t>(significant), '0');
  const int exponent = r.digits.empty() ? 0 : r.pointPos - (field.intPositions - 1);
  const std::size_t before = static_cast<std::size_t>(std::max(0, field.intPositions - 1));
  std::string out = "%";
  out += x.negative ? '-' : ' ';
  out += mantissa.substr(0, before);
  if (field.hasPoint) out += "." + mantissa.substr(before);
  out += 'E';
  out += exponent < 0 ? '-' : '+';
  std::string e = std::to_string(exponent < 0 ? -exponent : exponent);
  if (e.size() < 2) e.insert(e.begin(), '0');
  return out + e;
}

}  // namespace

bool fieldAt(std::string_view t, std::size_t pos, TemplateField& field) {
  if (pos >= t.size()) return false;
  field = TemplateField{};
  field.start = pos;
  if (t[pos] == '\\') {
    std::size_t i = pos + 1;
    while (i < t.size() && t[i] == ' ') ++i;
    if (i >= t.size() || t[i] != '\\') return false;
    field.kind = TemplateField::Kind::Text;
    field.end = i + 1;
    field.width = static_cast<int>(field.end - pos);
    return true;
  }
  if (!startsNumberField(t, pos)) return false;
  field.kind = TemplateField::Kind::Number;
  std::size_t i = pos;
  if (t[i] == '$') {
    field.dollar = true;
    field.intPositions = 2;
    i += 2;
  }
  while (i < t.size() && (t[i] == '#' || t[i] == ',')) {
    if (t[i] == ',') field.comma = true;
    ++field.intPositions;
    ++i;
  }
  if (i < t.size() && t[i] == '.') {
    field.hasPoint = true;
    ++i;
    while (i < t.size() && t[i] == '#') {
      ++field.decimals;
      ++i;
    }
  }
  field.end = i;
  return true;
}

namespace {

// The layout of a magnitude rounded to the field's places, from the digits
// of the rounded magnitude x 10^places (no leading zeros, "0" for zero).
void appendLaidDigits(std::string& out, const TemplateField& field, const TemplateValue& value,
                      bool negative, std::string_view scaled) {
  const std::size_t places = static_cast<std::size_t>(field.decimals);
  const std::size_t length = scaled.size();
  const int n = length > places && scaled != "0" ? static_cast<int>(length - places) : 0;
  const int needed =
      n + (field.comma && n > 0 ? (n - 1) / 3 : 0) + (field.dollar ? 1 : 0) + (negative ? 1 : 0);
  const int room = field.intPositions;
  // Up to four positions too wide, the number is shown whole behind "%": it is
  // then no longer than its exponent form, whose "E", sign and two digits take
  // four positions on top of the field. Only a wider one switches to that form.
  if (needed > room + 4) {
    out += exponentForm(field, magnitudeOf(value));
    return;
  }
  bool zeroInFront = n == 0;
  std::size_t spaces = 0;
  if (needed <= room) {
    const int spare = room - needed;
    zeroInFront = n == 0 && spare > 0;
    spaces = static_cast<std::size_t>(spare - (zeroInFront ? 1 : 0));
  }
  // The whole layout's length first, then each byte written once.
  const std::size_t shown = spaces + (needed > room ? 1 : 0) + static_cast<std::size_t>(needed) +
                            (zeroInFront ? 1 : 0) + (field.hasPoint ? 1 + places : 0);
  const std::size_t from = out.size();
  out.resize(from + shown);
  char* to = out.data() + from;
  to = std::fill_n(to, spaces, ' ');
  if (needed > room) *to++ = '%';
  if (negative) *to++ = '-';
  if (field.dollar) *to++ = '$';
  for (int i = 0; i < n; ++i) {
    *to++ = scaled[static_cast<std::size_t>(i)];
    const int left = n - 1 - i;
    if (field.comma && left > 0 && left % 3 == 0) *to++ = ',';
  }
  if (zeroInFront) *to++ = '0';
  if (field.hasPoint) {
    *to++ = '.';
    if (length < places) to = std::fill_n(to, places - length, '0');
    const std::size_t kept = length < places ? 0 : length - places;
    std::copy(scaled.begin() + static_cast<std::ptrdiff_t>(kept), scaled.end(), to);
  }
}

// layNumber from the value's decimal digits: a whole number's digits and a
// zero for each place, any other value's exact expansion rounded.
void appendNumberByDigits(std::string& out, const TemplateField& field,
                          const TemplateValue& value) {
  if (const auto* whole = std::get_if<std::int32_t>(&value)) {
    std::string digits =
        std::to_string(static_cast<std::int64_t>(*whole) < 0 ? -static_cast<std::int64_t>(*whole)
                                                             : static_cast<std::int64_t>(*whole));
    if (*whole != 0) digits.append(static_cast<std::size_t>(field.decimals), '0');
    appendLaidDigits(out, field, value, *whole < 0, digits);
    return;
  }
  const ExactDecimal x = magnitudeOf(value);
  appendLaidDigits(out, field, value, x.negative, roundToPlaces(x, field.decimals));
}

// The same layout for a magnitude rounded to the field's places and held as
// a whole number (`scaled` = magnitude x 10^places), written from the right;
// false, with nothing written, for a number too wide for its field.
bool appendScaled(std::string& out, const TemplateField& field, bool negative,
                  std::uint64_t scaled) {
  char bytes[64];
  const int places = field.decimals;
  const int room = field.intPositions;
  if (room + places + 2 > static_cast<int>(sizeof bytes)) return false;
  char* const end = bytes + sizeof bytes;
  char* to = end;
  for (int i = 0; i < places; ++i) {
    *--to = static_cast<char>('0' + scaled % 10);
    scaled /= 10;
  }
  if (field.hasPoint) *--to = '.';
  // What is left is the whole part, of n digits.
  int n = 0, needed = (field.dollar ? 1 : 0) + (negative ? 1 : 0);
  for (; scaled != 0; scaled /= 10) {
    if (field.comma && n > 0 && n % 3 == 0) {
      *--to = ',';
      ++needed;
    }
    *--to = static_cast<char>('0' + scaled % 10);
    ++n;
    if (++needed > room) return false;
  }
  if (needed > room) return false;
  int spaces = room - needed;
  if (n == 0 && spaces > 0) {
    *--to = '0';
    --spaces;
  }
  if (field.dollar) *--to = '$';
  if (negative) *--to = '-';
  while (spaces-- > 0) *--to = ' ';
  out.append(to, static_cast<std::size_t>(end - to));
  return true;
}

// layNumber, appended to `out`: a whole number, or a single-precision value
// rounded in integer arithmetic (roundedToPlaces), written from the right
// where it fits its field; any other from its decimal digits.
void appendNumber(std::string& out, const TemplateField& field, const TemplateValue& value) {
  static constexpr std::uint64_t kPowers[] = {1,      10,      100,      1000,      10000,
                                              100000, 1000000, 10000000, 100000000, 1000000000};
  const auto places = static_cast<std::size_t>(field.decimals);
  if (const auto* whole = std::get_if<std::int32_t>(&value)) {
    const bool negative = *whole < 0;
    const auto magnitude = static_cast<std::uint32_t>(*whole);
    if (places < std::size(kPowers) &&
        appendScaled(out, field, negative,
                     (negative ? 0 - magnitude : magnitude) * kPowers[places])) {
      return;
    }
  } else if (const auto* single = std::get_if<float>(&value)) {
    const std::optional<std::uint64_t> rounded =
        roundedToPlaces(static_cast<double>(*single), field.decimals);
    const bool negative = std::signbit(*single) && *single != 0.0f;
    if (rounded && appendScaled(out, field, negative, *rounded)) return;
  }
  appendNumberByDigits(out, field, value);
}

void appendText(std::string& out, const TemplateField& field, const std::string& text) {
  const std::size_t width = static_cast<std::size_t>(field.width);
  const std::size_t taken = std::min(text.size(), width);
  out.append(text, 0, taken);
  out.append(width - taken, ' ');
}

// One value into its field, with the failures of a print.
void appendValue(std::string& out, const TemplateField& field, bool suffixRefused,
                 const TemplateValue& value) {
  if (field.kind == TemplateField::Kind::Text) {
    const auto* text = std::get_if<std::string>(&value);
    if (!text) typeMismatch();
    appendText(out, field, *text);
  } else {
    if (std::holds_alternative<std::string>(value)) typeMismatch();
    if (suffixRefused) illegalFunctionCall();
    appendNumber(out, field, value);
  }
}

bool alike(const TemplateField& a, const TemplateField& b) {
  return a.kind == b.kind && a.width == b.width && a.intPositions == b.intPositions &&
         a.decimals == b.decimals && a.hasPoint == b.hasPoint && a.comma == b.comma &&
         a.dollar == b.dollar;
}

}  // namespace

std::string layNumber(const TemplateField& field, const TemplateValue& value) {
  std::string out;
  appendNumber(out, field, value);
  return out;
}

std::string layNumberByDigits(const TemplateField& field, const TemplateValue& value) {
  std::string out;
  appendNumberByDigits(out, field, value);
  return out;
}

CompiledTemplate::CompiledTemplate(std::string_view t) : length_(t.size()) {
  // The scan of a print: from the first byte, each byte either begins a field
  // or is a literal; after a field it goes on at the field's end.
  std::size_t pos = 0;
  for (;;) {
    Piece piece;
    TemplateField field;
    while (pos < t.size() && !fieldAt(t, pos, field)) {
      if (reservedAt(t, pos)) piece.literalRefused = true;
      piece.literal.push_back(t[pos++]);
    }
    if (pos >= t.size()) {
      pieces_.push_back(std::move(piece));
      break;
    }
    piece.hasField = true;
    piece.field = field;
    piece.suffixRefused = field.kind == TemplateField::Kind::Number && reservedSuffix(t, field.end);
    pieces_.push_back(std::move(piece));
    pos = field.end;
  }
  makeImage();
}

void CompiledTemplate::makeImage() {
  for (const Piece& piece : pieces_) {
    if (piece.literalRefused || piece.suffixRefused) return;
  }
  if (pieces_.size() < 2) return;  // no field: a print of no values is empty
  std::string image;
  for (const Piece& piece : pieces_) {
    image += piece.literal;
    if (!piece.hasField) break;
    slots_.push_back(image.size());
    image.append(piece.field.end - piece.field.start, ' ');
  }
  image_ = std::move(image);
}

bool CompiledTemplate::fillsImage(const LaidValues& laid) const {
  if (image_.empty() || laid.texts.size() != slots_.size() || laid.fields.size() != slots_.size()) {
    return false;
  }
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    const TemplateField& field = pieces_[i].field;
    if (laid.texts[i].size() != field.end - field.start || !alike(field, laid.fields[i])) {
      return false;
    }
  }
  return true;
}

template <typename LayField>
void CompiledTemplate::print(std::size_t count, bool keepLiterals, std::string& out,
                             LayField&& layField) const {
  auto literal = [&](const Piece& piece) {
    if (piece.literalRefused) illegalFunctionCall();
    if (keepLiterals) out += piece.literal;
  };
  // The next field to fill is that of pieces_[next]; its literal run is
  // written already when `atField`.
  std::size_t next = 0;
  bool atField = false;
  for (std::size_t i = 0; i < count; ++i) {
    if (atField && !pieces_[next].hasField) {  // at the end: start again
      next = 0;
      atField = false;
    }
    const Piece& piece = pieces_[next];
    if (!atField) literal(piece);
    if (!piece.hasField) illegalFunctionCall();
    layField(i, piece, out);
    literal(pieces_[++next]);
    atField = true;
  }
}

std::string CompiledTemplate::render(const std::vector<TemplateValue>& values) const {
  std::string out;
  out.reserve(length_ + 8);
  print(values.size(), true, out, [&](std::size_t i, const Piece& piece, std::string& to) {
    appendValue(to, piece.field, piece.suffixRefused, values[i]);
  });
  return out;
}

LaidValues CompiledTemplate::lay(const std::vector<TemplateValue>& values) const {
  LaidValues laid;
  lay(values, laid);
  return laid;
}

void CompiledTemplate::lay(const std::vector<TemplateValue>& values, LaidValues& laid) const {
  // Kept strings are cleared, not dropped, so that they keep their room.
  if (laid.texts.size() < values.size()) laid.texts.resize(values.size());
  laid.fields.clear();
  std::string unused;
  print(values.size(), false, unused, [&](std::size_t i, const Piece& piece, std::string&) {
    std::string& text = laid.texts[i];
    text.clear();
    appendValue(text, piece.field, piece.suffixRefused, values[i]);
    laid.fields.push_back(piece.field);
  });
  laid.texts.resize(laid.fields.size());
}

std::string CompiledTemplate::render(const LaidValues& laid) const {
  std::string out;
  out.reserve(length_ + 8);
  render(laid, out);
  return out;
}

void CompiledTemplate::render(const LaidValues& laid, std::string& out) const {
  // Texts of their fields' widths (a number that fits) go into the image, in
  // place: the same bytes as the print below, which is left for the rest.
  if (fillsImage(laid)) {
    const std::size_t from = out.size();
    out += image_;
    char* const print = out.data() + from;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      std::memcpy(print + slots_[i], laid.texts[i].data(), laid.texts[i].size());
    }
    return;
  }
  print(laid.texts.size(), true, out, [&](std::size_t i, const Piece& piece, std::string& to) {
    if (i >= laid.fields.size() || !alike(piece.field, laid.fields[i])) illegalFunctionCall();
    if (piece.suffixRefused) illegalFunctionCall();
    to += laid.texts[i];
  });
}

std::string renderTemplate(std::string_view tmpl, const std::vector<TemplateValue>& values) {
  return CompiledTemplate(tmpl).render(values);
}

std::string printText(float value) {
  // Every single-precision value the program prints was held in range where
  // it was read or computed.
  const std::optional<std::string> text = numberText(static_cast<double>(value), Precision::Short);
  if (!text) programFault("a print of a value that is not finite");
  return *text + " ";
}

std::string printText(std::int32_t value) {
  std::string out;
  appendPrintText(out, value);
  return out;
}

void appendPrintText(std::string& out, std::int32_t value) {
  // formatInteger's sign position and digits, then the blank: one append.
  char text[12];  // sign, the 10 digits of the largest magnitude, blank
  text[0] = value < 0 ? '-' : ' ';
  const std::int64_t wide = value;
  char* const end = std::to_chars(text + 1, text + sizeof text - 1, wide < 0 ? -wide : wide).ptr;
  *end = ' ';
  out.append(text, static_cast<std::size_t>(end + 1 - text));
}

}  // namespace qx
