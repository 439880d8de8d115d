/*
 * Trimming, case folding, 1-based searching, replacing, splitting and integer conversion over
 * UTF-16 text, each function standing on its own. They share only small helpers: widetrim always
 * drops control units besides those its test picks, TryStrToInt trims with widetrim and reads its
 * digits through readDigits, which uses hexDigitValue for both bases, and widelowercase decodes
 * and maps case with ICU. The search functions turn 1-based positions into the 0-based offsets of
 * std::u16string_view and back.
 */
#include "engine/widetext.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace sorvane {

bool iswidespace(char16_t c) {
  return (c >= 0x0009 && c <= 0x000D) || c == 0x0020 || c == 0x0085 || c == 0x00A0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x3000;
}

bool iswidecontrol(char16_t c) {
  return c < 0x0020 || (c >= 0x007F && c <= 0x009F);
}

std::u16string widetrim(std::u16string_view text, WideCharTest test) {
  // A test that accepts nothing still trims control units, since drop also asks iswidecontrol.
  if (test == nullptr) test = iswidespace;
  auto drop = [test](char16_t c) { return test(c) || iswidecontrol(c); };
  std::size_t end = text.size();
  while (end > 0 && drop(text[end - 1])) --end;
  std::size_t start = 0;
  while (start < end && drop(text[start])) ++start;
  return std::u16string(text.substr(start, end - start));
}

// char16_t is unsigned, so the test covers exactly U+0000..U+0020; the result is a view into the
// caller's text and must not outlive it.
std::u16string_view widetrimblanks(std::u16string_view text) {
  while (!text.empty() && text.front() <= u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() <= u' ') text.remove_suffix(1);
  return text;
}

std::u16string widelowercase(std::u16string_view text) {
  std::u16string lower;
  lower.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    UChar32 c;
    // U16_NEXT advances i by one or two units; an unpaired surrogate comes back as itself, and
    // u_tolower leaves it unchanged.
    U16_NEXT(text.data(), i, text.size(), c);
    const UChar32 folded = u_tolower(c);
    // A mapped code point above U+FFFF is written back as two units.
    if (U_IS_BMP(folded)) {
      lower.push_back(char16_t(folded));
    } else {
      lower.push_back(U16_LEAD(folded));
      lower.push_back(U16_TRAIL(folded));
    }
  }
  return lower;
}

bool widematchat(std::u16string_view pattern, std::u16string_view text) {
  return !pattern.empty() && text.starts_with(pattern);
}

std::int32_t widecharposfrom(char16_t c, std::u16string_view text, std::int32_t start) {
  // Example: c 'b', text "abcb", start 3 searches from offset 2, finds offset 3 and returns 4.
  if (start < 1 || std::size_t(start) > text.size()) return 0;
  std::size_t at = text.find(c, std::size_t(start) - 1);
  return at == std::u16string_view::npos ? 0 : std::int32_t(at + 1);
}

std::int32_t wideposfrom(std::u16string_view pattern, std::u16string_view text, std::int32_t start) {
  if (pattern.empty() || start < 1 || std::size_t(start) > text.size()) return 0;
  std::size_t at = text.find(pattern, std::size_t(start) - 1);
  return at == std::u16string_view::npos ? 0 : std::int32_t(at + 1);
}

std::u16string widereplaceall(std::u16string_view find, std::u16string_view replacement,
                              std::u16string_view text) {
  // Without this guard an empty find would match at the same offset forever, since from would
  // never advance.
  if (find.empty()) return std::u16string(text);
  std::u16string result;
  result.reserve(text.size());
  std::size_t from = 0;
  // Matching resumes after each match, so overlapping matches are not found: find "aa" in "aaa"
  // replaces once and keeps the last "a".
  for (std::size_t at; (at = text.find(find, from)) != std::u16string_view::npos; from = at + find.size()) {
    result.append(text.substr(from, at - from));
    result.append(replacement);
  }
  result.append(text.substr(from));
  return result;
}

std::u16string widereplacechar(std::u16string_view text, char16_t from, char16_t to) {
  std::u16string result(text.substr(0, text.find(u'\0')));
  std::replace(result.begin(), result.end(), from, to);
  return result;
}

std::vector<std::u16string_view> widesplit(std::u16string_view text, char16_t separator) {
  std::vector<std::u16string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t at = text.find(separator, start);
    // A length of npos takes the rest of the text; separators at the ends give empty parts, so
    // ",a," splits into "", "a" and "".
    parts.push_back(text.substr(start, at == std::u16string_view::npos ? at : at - start));
    if (at == std::u16string_view::npos) return parts;
    start = at + 1;
  }
}

namespace {

// Value is checked against limit after every digit, so it stays at most 0xFFFFFFFF before the next
// multiply and cannot overflow; the base check rejects letters when reading decimal.
bool readDigits(std::u16string_view digits, unsigned base, std::uint64_t limit, std::uint64_t& value) {
  if (digits.empty()) return false;
  value = 0;
  for (char16_t c : digits) {
    const int d = hexDigitValue(c);
    if (d < 0 || unsigned(d) >= base) return false;
    value = value * base + unsigned(d);
    if (value > limit) return false;
  }
  return true;
}

}  // namespace

bool TryStrToInt(std::u16string_view text, std::int32_t& value) {
  const std::u16string trimmedText = widetrim(text);
  std::u16string_view s = trimmedText;
  // Only one sign is stripped: "--5" fails because readDigits rejects the second '-'.
  const bool negative = !s.empty() && s.front() == u'-';
  if (!s.empty() && (s.front() == u'-' || s.front() == u'+')) s.remove_prefix(1);
  std::uint64_t magnitude = 0;
  if (s.starts_with(u'$') || s.starts_with(u"0x") || s.starts_with(u"0X")) {
    if (!readDigits(s.substr(s.front() == u'$' ? 1 : 2), 16, 0xFFFFFFFFu, magnitude)) return false;
    // Hexadecimal is a bit pattern: colours with an alpha byte are negative numbers.
    const std::uint32_t bits = std::uint32_t(magnitude);
    // A negated pattern wraps: "-$1" gives 0xFFFFFFFF, which is -1.
    value = std::int32_t(negative ? 0u - bits : bits);
    return true;
  }
  // The negative limit lets "-2147483648" through; magnitude fits in int64, so negating it cannot
  // overflow.
  const std::uint64_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
  if (!readDigits(s, 10, limit, magnitude)) return false;
  value = std::int32_t(negative ? -std::int64_t(magnitude) : std::int64_t(magnitude));
  return true;
}

std::u16string IntToStr(std::int64_t value) {
  // std::to_string yields ASCII, so widening each char gives the same text.
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

std::u16string IntToHex(std::uint32_t value, int minDigits) {
  char digits[16];
  // The precision of %X sets the minimum digit count; clamping to 8 keeps the text inside the
  // buffer. A value of 0 with minDigits 0 gives an empty text, as %X with precision 0 prints no
  // digits for zero.
  std::snprintf(digits, sizeof digits, "%.*X", std::clamp(minDigits, 0, 8), unsigned(value));
  return std::u16string(digits, digits + std::char_traits<char>::length(digits));
}

}  // namespace sorvane
