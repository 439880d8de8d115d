/*
 * Parses a decimal or hexadecimal number of at most ten UTF-16 characters, and narrows it to a
 * non-negative 32-bit value or -1.
 */
#include "render/tagnumber.h"

namespace sorvane {

std::optional<std::int64_t> tagnumber(std::u16string_view text, int base) {
  // Ten characters keep the sum far inside 64 bits: ten hex digits reach at most 2^40 - 1.
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::int64_t value = 0;
  bool negative = false;
  if (base == 10 && text.front() == u'-') negative = true, text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char16_t c : text) {
    int digit = -1;
    if (c >= u'0' && c <= u'9')
      digit = c - u'0';
    else if (base == 16 && c >= u'a' && c <= u'f')
      digit = c - u'a' + 10;
    else if (base == 16 && c >= u'A' && c <= u'F')
      digit = c - u'A' + 10;
    if (digit < 0) return std::nullopt;
    value = value * base + digit;
  }
  return negative ? -value : value;
}

std::int32_t wholenumber(std::u16string_view text, int base) {
  // Checked first because "-0" would otherwise parse to 0 and pass.
  if (!text.empty() && text.front() == u'-') return -1;
  const std::optional<std::int64_t> value = tagnumber(text, base);
  // Hex "80000000" gives 2147483648, above the limit, so -1.
  return value && *value <= 0x7FFFFFFF ? std::int32_t(*value) : -1;
}

}  // namespace sorvane
