/*
 * Converts text between character forms through two 65536-entry tables built at compile time,
 * leaving markup between "<" and ">" untouched. It also turns text into four-digit hexadecimal per
 * UTF-16 unit and back, and escapes backslash, tab and line breaks into backslash sequences that
 * unescape reads back.
 */
#include "engine/codeconv.h"

#include <array>
#include <span>

#include "engine/widetext.h"

namespace sorvane::codeconv {
namespace {

// One unit mapping; where the pairs list one unit twice, the later pair wins.
struct CharPair {
  char16_t from;
  char16_t to;
};

#include "engine/codeconv_pairs.inc"

using ConversionMap = std::array<char16_t, 0x10000>;

// Identity, then the pairs: every unit without a pair maps to itself.
constexpr ConversionMap makeMap(std::span<const CharPair> pairs) {
  ConversionMap map{};
  for (std::size_t unit = 0; unit < map.size(); ++unit) map[unit] = static_cast<char16_t>(unit);
  for (const CharPair& pair : pairs) map[pair.from] = pair.to;
  return map;
}

// Built by the compiler, so they are read-only data shared by every thread from the start.
constexpr ConversionMap kToSimplifiedMap = makeMap(kToSimplifiedPairs);
constexpr ConversionMap kToTraditionalMap = makeMap(kToTraditionalPairs);

// Any other mode has no table, so convert returns the text unchanged.
const ConversionMap* mapFor(std::int32_t mode) {
  switch (mode) {
    case kToSimplified:
      return &kToSimplifiedMap;
    case kToTraditional:
      return &kToTraditionalMap;
    default:
      return nullptr;
  }
}

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

// Two characters read as one hexadecimal byte; 0 unless both are hexadecimal digits.
int hexByte(char16_t high, char16_t low) {
  const int h = hexDigitValue(high);
  const int l = hexDigitValue(low);
  return h < 0 || l < 0 ? 0 : h * 16 + l;
}

// Without a zero the whole text is kept.
std::u16string_view upToFirstZero(std::u16string_view text) {
  return text.substr(0, text.find(u'\0'));
}

}  // namespace

std::u16string convert(std::u16string_view text, std::int32_t mode) {
  std::u16string result(text);
  const ConversionMap* map = mapFor(mode);
  if (map == nullptr) return result;
  bool converting = true;
  for (char16_t& unit : result) {
    // Conversion stops at the first zero unit, but the units after it stay in the result
    // unconverted.
    if (unit == u'\0') break;
    // The "<" is tested before mapping and the ">" after, so both brackets and everything between
    // them stay as written. In "a<b>c" only "a" and "c" are mapped.
    if (unit == u'<') converting = false;
    if (converting) unit = (*map)[unit];
    if (unit == u'>') converting = true;
  }
  return result;
}

std::u16string widetohex(std::u16string_view text) {
  text = upToFirstZero(text);
  std::u16string hex;
  hex.reserve(text.size() * 4);
  for (char16_t unit : text) {
    // Four digits per unit, high nibble first: "A" (0x0041) gives "0041".
    for (int shift = 12; shift >= 0; shift -= 4) hex.push_back(kHexDigits[(unit >> shift) & 0xF]);
  }
  return hex;
}

std::u16string hextowide(std::u16string_view text) {
  text = upToFirstZero(text);
  std::u16string wide;
  wide.reserve(text.size() / 4);
  // This reads whole groups of four; 1 to 3 leftover digits are dropped. The test cannot
  // underflow, because i only grows while at least four remain.
  for (std::size_t i = 0; text.size() - i >= 4; i += 4) {
    wide.push_back(
        static_cast<char16_t>(hexByte(text[i], text[i + 1]) * 256 + hexByte(text[i + 2], text[i + 3])));
  }
  return wide;
}

std::u16string escape(std::u16string_view text) {
  std::u16string escaped;
  escaped.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    switch (text[i]) {
      case u'\\':
        escaped += u"\\\\";
        break;
      case u'\t':
        escaped += u"\\t";
        break;
      case u'\r':
        // CR LF becomes "\n", a lone CR "\r", and a lone LF "\l", so unescape can restore each
        // exactly.
        if (i + 1 < text.size() && text[i + 1] == u'\n') {
          escaped += u"\\n";
          ++i;
        } else {
          escaped += u"\\r";
        }
        break;
      case u'\n':
        escaped += u"\\l";
        break;
      default:
        escaped.push_back(text[i]);
    }
  }
  return escaped;
}

std::u16string unescape(std::u16string_view text) {
  std::u16string plain;
  plain.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash as the last character is kept as it is.
    if (text[i] != u'\\' || i + 1 == text.size()) {
      plain.push_back(text[i]);
      continue;
    }
    switch (text[i + 1]) {
      case u'\\':
        plain.push_back(u'\\');
        break;
      case u'n':
        plain += u"\r\n";
        break;
      case u't':
        plain.push_back(u'\t');
        break;
      case u'r':
        plain.push_back(u'\r');
        break;
      case u'l':
        plain.push_back(u'\n');
        break;
      default:
        // Not an escape: the backslash stands for itself and the next character is read as usual.
        plain.push_back(u'\\');
        continue;
    }
    ++i;
  }
  return plain;
}

}  // namespace sorvane::codeconv
