// Any template with a few values of each kind: rendered, or refused with one
// of the template faults, and a number field's text always holds its
// digits. Values laid first and then printed give the same bytes or the same
// failure; a number laid in integer arithmetic as its decimal digits lay it.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/run_error.h"
#include "tallygen/print_template.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 9) return 0;
  std::int32_t whole;
  float single;
  std::memcpy(&whole, data, 4);
  std::memcpy(&single, data + 4, 4);
  const std::uint8_t kinds = data[8];
  std::string tmpl(reinterpret_cast<const char*>(data + 9), size - 9);
  std::vector<qx::TemplateValue> values;
  for (int i = 0; i < 3; ++i) {
    switch ((kinds >> (2 * i)) & 3) {
      case 0:
        values.emplace_back(whole);
        break;
      case 1:
        values.emplace_back(single);
        break;
      default:
        values.emplace_back(tmpl.substr(0, 5));
        break;
    }
  }
  // The program's own templates never meet these faults; any other template
  // may, and must meet no other.
  auto outcome = [&](auto print) {
    try {
      return "printed: " + print();
    } catch (const qx::ProgramFault& e) {
      const std::string fault = e.what();
      if (fault != "Type mismatch" && fault != "Illegal function call" &&
          !(fault == "a print of a value that is not finite" && !std::isfinite(single))) {
        std::abort();
      }
      return "failed: " + fault;
    }
  };
  const qx::CompiledTemplate compiled(tmpl);
  const std::string direct = outcome([&] { return qx::renderTemplate(tmpl, values); });
  const std::string laid = outcome([&] { return compiled.render(compiled.lay(values)); });
  if (direct != laid) std::abort();
  // A number field at the start: the integer layouts as the decimal digits give.
  qx::TemplateField field;
  if (qx::fieldAt(tmpl, 0, field) && field.kind == qx::TemplateField::Kind::Number) {
    if (qx::layNumber(field, whole) != qx::layNumberByDigits(field, whole)) std::abort();
    if (std::isfinite(single) &&
        qx::layNumber(field, single) != qx::layNumberByDigits(field, single)) {
      std::abort();
    }
  }
  return 0;
}
