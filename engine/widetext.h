#pragma once
// Character tests and search-and-replace on UTF-16 text. Positions taken and returned here are 1-based unit
// positions, 0 meaning "not found", because the callers count that way.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

using WideCharTest = bool (*)(char16_t);

// A code point above U+FFFF is written as a high surrogate (U+D800..U+DBFF) followed by a low one
// (U+DC00..U+DFFF).
constexpr bool isHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
constexpr bool isLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

// REQUIRES: isHighSurrogate(high) && isLowSurrogate(low).
constexpr char32_t joinSurrogates(char16_t high, char16_t low) {
  return 0x10000 + ((char32_t(high) & 0x3FF) << 10) + (char32_t(low) & 0x3FF);
}

// The two halves of a code point. REQUIRES: 0x10000 <= cp <= 0x10FFFF.
constexpr char16_t highSurrogateOf(char32_t cp) {
  return char16_t(0xD800 + ((cp - 0x10000) >> 10));
}
constexpr char16_t lowSurrogateOf(char32_t cp) {
  return char16_t(0xDC00 + (cp & 0x3FF));
}

// The value of a hexadecimal digit of either case; -1 for any other unit.
constexpr int hexDigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// True for the white space of Unicode: U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A,
// U+2028, U+2029, U+202F and U+3000.
bool iswidespace(char16_t c);

// True below U+0020 and for U+007F..U+009F.
bool iswidecontrol(char16_t c);

// Drops, first from the end and then from the start, every unit for which `test` or iswidecontrol holds.
// A null test means iswidespace.
std::u16string widetrim(std::u16string_view text, WideCharTest test = nullptr);

// The text without the units U+0000..U+0020 at either end: the blanks and control characters around a line
// or a field. A view into `text`.
std::u16string_view widetrimblanks(std::u16string_view text);

// The text in lower case, code point by code point by the simple Unicode mapping (so "İ" becomes "i", a
// final "Σ" becomes "σ", and a letter above U+FFFF its lower-case letter); ids of a book are looked up this
// way when they are not found as written. A unit that is not part of a code point stays as it is.
std::u16string widelowercase(std::u16string_view text);

// True iff `text` begins with the whole of `pattern`; false for an empty pattern.
bool widematchat(std::u16string_view pattern, std::u16string_view text);

// Position of the first `c` at or after `start`; 0 when absent or when start lies outside 1..length.
std::int32_t widecharposfrom(char16_t c, std::u16string_view text, std::int32_t start);

// Position of the first occurrence of `pattern` at or after `start`; 0 when absent, when the pattern is
// empty, or when start lies outside 1..length.
std::int32_t wideposfrom(std::u16string_view pattern, std::u16string_view text, std::int32_t start);

// Every occurrence of `find` replaced by `replacement`, left to right; a replacement is never rescanned.
// An empty `find` leaves the text unchanged.
std::u16string widereplaceall(std::u16string_view find, std::u16string_view replacement,
                              std::u16string_view text);

// A copy of the text up to its first U+0000 in which every `from` is replaced by `to`.
std::u16string widereplacechar(std::u16string_view text, char16_t from, char16_t to);

// The parts of the text between its separators, empty ones included: one part for a text without any.
std::vector<std::u16string_view> widesplit(std::u16string_view text, char16_t separator);

// The integer a text stands for (settings values, command fields): an optional sign, then decimal digits, or
// "$" or "0x" followed by at most 8 hexadecimal digits (a 32-bit pattern, so "$FFFFFFFF" is -1); blanks
// around it are allowed. Returns false, leaving value alone, for any other text and for a decimal outside 32
// bits.
bool TryStrToInt(std::u16string_view text, std::int32_t& value);

// The decimal text of a number: a "-" before a negative one, no leading zeros, no grouping.
std::u16string IntToStr(std::int64_t value);

// The upper-case hexadecimal text of a 32-bit pattern, padded with leading zeros to at least minDigits.
std::u16string IntToHex(std::uint32_t value, int minDigits);

// Calls visit with each line of a text split at CR, LF and CR LF, as a text file written line by line is
// read; a final line break adds no empty line after it.
template <class Visit>
void forEachCrLfLine(std::u16string_view text, Visit visit) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    while (pos < text.size() && text[pos] != u'\r' && text[pos] != u'\n') ++pos;
    visit(text.substr(start, pos - start));
    if (pos < text.size() && text[pos++] == u'\r' && pos < text.size() && text[pos] == u'\n') ++pos;
  }
}

}  // namespace sorvane
