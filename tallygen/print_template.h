#pragma once
// Print templates: a line of literal bytes with text fields ("\  \") and
// number fields ("###.##", "$$,###.##") that values are laid into.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qx {

using TemplateValue = std::variant<std::string, std::int32_t, float>;

struct TemplateField {
  enum class Kind { Text, Number } kind = Kind::Text;
  std::size_t start = 0, end = 0;  // bytes [start, end) of the template
  int width = 0;                   // text field
  int intPositions = 0;            // number field: P
  int decimals = 0;                // number field: D
  bool hasPoint = false, comma = false, dollar = false;
};

// The field that begins exactly at `pos`, if one does.
bool fieldAt(std::string_view tmpl, std::size_t pos, TemplateField& field);

// One value laid into one number field.
//   "###.##" 12.35 -> " 12.35";  0.125 -> "  0.13";  1234.5 -> "%1234.50"
//   "$$,###,###,###.##" -500 -> "         -$500.00"
//   "###.#" 123456789 -> "% 12.3E+07"
std::string layNumber(const TemplateField& field, const TemplateValue& value);
// layNumber worked out the long way, from the value's decimal digits (a whole
// number's digits, any other value's exact expansion rounded): layNumber's
// integer arithmetic must give these bytes for every value.
std::string layNumberByDigits(const TemplateField& field, const TemplateValue& value);

// The texts a print lays into the fields, one per value, with the shapes of
// the fields they were laid into.
struct LaidValues {
  std::vector<std::string> texts;
  std::vector<TemplateField> fields;
};

// A template scanned once into the literal runs and the fields between them,
// to be printed any number of times. Scanning never fails; a print meets the
// failures of renderTemplate where renderTemplate would.
class CompiledTemplate {
 public:
  explicit CompiledTemplate(std::string_view tmpl);

  // renderTemplate(tmpl, values).
  std::string render(const std::vector<TemplateValue>& values) const;

  // The values laid into the fields as a print lays them, with the failures
  // of that print: "\\ \\ ##" lays {"ABCD", 7} as the texts {"ABC", " 7"}.
  LaidValues lay(const std::vector<TemplateValue>& values) const;
  // The same into `laid`, whose strings are reused from print to print.
  void lay(const std::vector<TemplateValue>& values, LaidValues& laid) const;

  // The print of values laid by lay(), on this template or on one whose
  // fields are alike (same kinds, widths and number forms, in the same order):
  // the plain and the colour row of a player share their laid values. Laid
  // values that this template's fields do not take are "Illegal function call".
  std::string render(const LaidValues& laid) const;
  // The same print, appended to `out`.
  void render(const LaidValues& laid, std::string& out) const;

 private:
  // A literal run and the field after it; the last piece has no field.
  struct Piece {
    std::string literal;
    bool literalRefused = false;  // holds a reserved field form
    bool hasField = false;
    TemplateField field;
    bool suffixRefused = false;  // a reserved form right after the number field
  };
  // The scan of one print of `count` values; layField(i, piece, out) lays
  // value i into the piece's field.
  template <typename LayField>
  void print(std::size_t count, bool keepLiterals, std::string& out, LayField&& layField) const;

  void makeImage();
  // Whether `laid` fills the image: one text for each field, of the field's
  // own width, laid into alike fields.
  bool fillsImage(const LaidValues& laid) const;

  std::vector<Piece> pieces_;
  std::size_t length_;  // of the template, about that of one print
  // A print of one value a field, each field as blanks of its width, with
  // where each field begins in it; empty for a template that has no field or
  // uses a reserved form.
  std::string image_;
  std::vector<std::size_t> slots_;
};

// The bytes one templated print writes: each value fills the next field, the
// literals up to the next field (or the end) follow it; values beyond the
// last field start the template again from its first byte. A value of the
// wrong kind is "Type mismatch"; a template with no field, or one that uses
// a reserved field form, is "Illegal function call".
std::string renderTemplate(std::string_view tmpl, const std::vector<TemplateValue>& values);

// A number written without a template: its number text, then one blank.
// A single-precision value takes the 7-digit form (10 -> " 10 ", 12.5 -> " 12.5 "),
// a 32-bit integer all its digits (12345678 -> " 12345678 ", -1 -> "-1 ").
std::string printText(float value);
std::string printText(std::int32_t value);
// printText(value), appended to `out`.
void appendPrintText(std::string& out, std::int32_t value);

}  // namespace qx
