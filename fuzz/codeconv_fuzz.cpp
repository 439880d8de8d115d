// Text (UTF-16 little-endian) through Traditional/Simplified conversion, the hexadecimal form of settings
// files and the one-line form of notes.

#include "engine/codeconv.h"
#include "fuzz/harness.h"

namespace sorvane::fuzz {
namespace {

using namespace sorvane::codeconv;

// Conversion changes units one for one and leaves markup, and everything from the first U+0000 on, alone.
void checkConversion(std::u16string_view text, std::int32_t mode) {
  const std::u16string converted = convert(text, mode);
  check(converted.size() == text.size(), "conversion keeps the length");
  // inMarkup is set before the check and cleared after it, so '<', '>' and all between must come
  // out unchanged; afterZero never clears.
  bool inMarkup = false, afterZero = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\0') afterZero = true;
    if (text[i] == u'<') inMarkup = true;
    if (inMarkup || afterZero) check(converted[i] == text[i], "markup is not converted");
    if (text[i] == u'>') inMarkup = false;
  }
}

void checkHex(std::u16string_view text) {
  // Only the units before the first U+0000 are expected in the hexadecimal form.
  const std::u16string_view visible = text.substr(0, text.find(u'\0'));
  const std::u16string hex = widetohex(text);
  check(hex.size() == 4 * visible.size(), "four digits per unit");
  check(hextowide(hex) == visible, "hextowide undoes widetohex");
  // Arbitrary text read as hexadecimal still yields one unit per whole group of four, a partial
  // group dropped: ten characters give two units.
  check(hextowide(text).size() == visible.size() / 4, "one unit per group of four characters");
}

void checkEscapes(std::u16string_view text) {
  const std::u16string line = escape(text);
  check(line.find_first_of(u"\r\n") == std::u16string::npos, "an escaped note holds no line break");
  check(unescape(line) == text, "unescape undoes escape");
  // Raw input need not be a valid escaped note, so only the call itself is exercised and its
  // result is unchecked.
  unescape(text);
}

}  // namespace

SORVANE_FUZZ_TARGET(codeconv) {
  const std::u16string text = utf16Text(input);
  // Modes 3 and -1 lie outside the named ones and must still keep markup and length.
  for (std::int32_t mode : {kKeepScript, kToSimplified, kToTraditional, 3, -1}) checkConversion(text, mode);
  check(convert(text, kKeepScript) == text, "keeping the script changes nothing");
  checkHex(text);
  checkEscapes(text);
}

SORVANE_FUZZ_SEEDS(codeconv) {
  // Seeds reach the edge cases: stray '>' and '<', a trailing backslash, non-hexadecimal letters
  // and a U+0000 inside the text.
  return {
      {"markup", utf16Bytes(u"<書 a=\"國\">國語</書>>國<國")},
      {"escapes", utf16Bytes(u"a\\b\r\nc\td\re\nf\\\\n\\l\\x\\")},
      {"hex", utf16Bytes(u"570B8A9E00410g0Z12")},
      {"zero", utf16Bytes(std::u16string(u"國\0國", 3))},
  };
}

}  // namespace sorvane::fuzz
