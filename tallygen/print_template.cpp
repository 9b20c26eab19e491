#include "tallygen/print_template.h"

#include "data/number_text.h"
#include "data/run_error.h"

namespace qx {

namespace {

[[noreturn]] void illegalFunctionCall() {
  throw RunError("Illegal function call", "");
}
[[noreturn]] void typeMismatch() {
  throw RunError("Type mismatch", "");
}

char at(std::string_view t, std::size_t i) {
  return i < t.size() ? t[i] : '\0';
}

bool startsNumberField(std::string_view t, std::size_t i) {
  char c = at(t, i);
  return c == '#' || (c == '$' && at(t, i + 1) == '$') || (c == '.' && at(t, i + 1) == '#');
}

// Field forms of the template language that no template of the system uses.
void rejectReserved(std::string_view t, std::size_t i) {
  char c = t[i];
  if (c == '!' || c == '&' || c == '_' || (c == '*' && at(t, i + 1) == '*') ||
      (c == '+' && startsNumberField(t, i + 1))) {
    illegalFunctionCall();
  }
}

void rejectReservedSuffix(std::string_view t, std::size_t end) {
  char c = at(t, end);
  if (c == '-' || c == '+' || t.substr(end, 4) == "^^^^") illegalFunctionCall();
}

std::string groupDigits(const std::string& digits, bool comma) {
  if (!comma) return digits;
  std::string out;
  const std::size_t n = digits.size();
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(digits[i]);
    std::size_t left = n - 1 - i;
    if (left > 0 && left % 3 == 0) out.push_back(',');
  }
  return out;
}

ExactDecimal magnitudeOf(const TemplateValue& value) {
  if (const auto* i = std::get_if<std::int32_t>(&value))
    return exactDecimal(static_cast<double>(*i));
  if (const auto* f = std::get_if<float>(&value)) return exactDecimal(static_cast<double>(*f));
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

std::string layNumber(const TemplateField& field, const TemplateValue& value) {
  const ExactDecimal x = magnitudeOf(value);
  const int places = field.decimals;
  std::string scaled = roundToPlaces(x, places);
  if (scaled.size() <= static_cast<std::size_t>(places)) {
    scaled.insert(scaled.begin(), static_cast<std::size_t>(places) + 1 - scaled.size(), '0');
  }
  std::string whole = scaled.substr(0, scaled.size() - static_cast<std::size_t>(places));
  const std::string fraction = scaled.substr(whole.size());
  if (whole == "0") whole.clear();
  const int n = static_cast<int>(whole.size());
  const int needed =
      n + (field.comma && n > 0 ? (n - 1) / 3 : 0) + (field.dollar ? 1 : 0) + (x.negative ? 1 : 0);
  const int room = field.intPositions;
  // Up to four positions too wide, the number is shown whole behind "%": it is
  // then no longer than its exponent form, whose "E", sign and two digits take
  // four positions on top of the field. Only a wider one switches to that form.
  if (needed > room + 4) return exponentForm(field, x);

  std::string number;
  if (x.negative) number += '-';
  if (field.dollar) number += '$';
  std::string out;
  if (needed <= room) {
    int spare = room - needed;
    bool leadingZero = n == 0 && spare > 0;
    out.append(static_cast<std::size_t>(spare - (leadingZero ? 1 : 0)), ' ');
    out += number;
    out += n > 0 ? groupDigits(whole, field.comma) : (leadingZero ? "0" : "");
  } else {
    out = "%" + number + (n > 0 ? groupDigits(whole, field.comma) : "0");
  }
  if (field.hasPoint) out += "." + fraction;
  return out;
}

std::string renderTemplate(std::string_view tmpl, const std::vector<TemplateValue>& values) {
  std::string out;
  std::size_t pos = 0;
  TemplateField field;
  for (const auto& value : values) {
    if (pos >= tmpl.size()) pos = 0;
    while (!fieldAt(tmpl, pos, field)) {
      if (pos >= tmpl.size()) illegalFunctionCall();
      rejectReserved(tmpl, pos);
      out.push_back(tmpl[pos++]);
    }
    if (field.kind == TemplateField::Kind::Text) {
      const auto* text = std::get_if<std::string>(&value);
      if (!text) typeMismatch();
      std::string cell = text->substr(0, static_cast<std::size_t>(field.width));
      cell.resize(static_cast<std::size_t>(field.width), ' ');
      out += cell;
    } else {
      if (std::holds_alternative<std::string>(value)) typeMismatch();
      rejectReservedSuffix(tmpl, field.end);
      out += layNumber(field, value);
    }
    pos = field.end;
    TemplateField next;
    while (pos < tmpl.size() && !fieldAt(tmpl, pos, next)) {
      rejectReserved(tmpl, pos);
      out.push_back(tmpl[pos++]);
    }
  }
  return out;
}

std::string printText(float value) {
  return formatNumber(static_cast<double>(value), Precision::Short) + " ";
}

std::string printText(std::int32_t value) {
  return formatInteger(value) + " ";
}

}  // namespace qx
