// A text file as the string list loads it (".syn" side files, settings, word lists): each byte-order mark and
// each decoding path, checked against ICU's own UTF-8 decoder, and the list saved and loaded again.

#include <unicode/ustring.h>

#include <sstream>

#include "engine/textcodec.h"
#include "engine/widestrings.h"
#include "fuzz/harness.h"

namespace sorvane::fuzz {
namespace {

// UTF-8 as ICU decodes it, each ill-formed part replaced by U+FFFD; the number of replacements goes to
// `replaced`.
std::u16string icuUtf8(Bytes bytes, std::int32_t& replaced) {
  // Each byte yields at most one UTF-16 unit and a four-byte sequence yields two, so bytes.size()
  // units suffice; the extra unit leaves room for ICU's terminator.
  std::u16string out(bytes.size() + 1, u'\0');
  std::int32_t length = 0;
  UErrorCode err = U_ZERO_ERROR;
  replaced = 0;
  // With 0xFFFD as the substitute, ICU replaces each ill-formed part and counts it rather than
  // stopping.
  u_strFromUTF8WithSub(out.data(), std::int32_t(out.size()), &length,
                       reinterpret_cast<const char*>(bytes.data()), std::int32_t(bytes.size()), 0xFFFD,
                       &replaced, &err);
  check(U_SUCCESS(err), "ICU decodes any bytes with replacements");
  out.resize(std::size_t(length));
  return out;
}

std::u16string utf16BigEndian(Bytes bytes) {
  std::u16string text(bytes.size() / 2, u'\0');
  // High byte first; an odd last byte is dropped.
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = char16_t(bytes[2 * i] << 8 | bytes[2 * i + 1]);
  return text;
}

bool startsWith(Bytes bytes, std::initializer_list<std::uint8_t> prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

void checkDecoding(Bytes input) {
  const std::u16string text = decodeTextFile(input);
  std::int32_t replaced = 0;
  // Byte-order marks decide the decoding first; only unmarked input is judged as UTF-8.
  if (startsWith(input, {0xFF, 0xFE})) {
    check(text == utf16Text(input.subspan(2)), "FF FE: UTF-16 little-endian");
  } else if (startsWith(input, {0xFE, 0xFF})) {
    check(text == utf16BigEndian(input.subspan(2)), "FE FF: UTF-16 big-endian");
  } else if (startsWith(input, {0xEF, 0xBB, 0xBF})) {
    check(text == icuUtf8(input.subspan(3), replaced), "EF BB BF: UTF-8 as ICU reads it");
  } else if (isValidUtf8(input)) {
    check(text == icuUtf8(input, replaced) && replaced == 0,
          "valid UTF-8 is what ICU reads without replacing");
    check(utf16ToUtf8(text) == std::string(input.begin(), input.end()),
          "valid UTF-8 encodes back to the same bytes");
  } else {
    // The first call only sets replaced; the second compares the engine's own converter with ICU.
    icuUtf8(input, replaced);
    check(replaced > 0, "ill-formed UTF-8 is what ICU has to replace");
    check(utf8ToUtf16(input) == icuUtf8(input, replaced), "ill-formed UTF-8 is replaced as ICU replaces it");
    // The conversion to CP950 is run only to exercise it; its result is not compared.
    utf16ToCp950(text);
  }
}

// Both the text round trip and the stream round trip must keep every line.
void checkListRoundTrip(Bytes input) {
  std::istringstream in(std::string(input.begin(), input.end()));
  TWideStringList list;
  list.LoadFromStream(in);

  TWideStringList again;
  again.SetTextStr(list.GetTextStr());
  check(again.Equals(list), "the list's text gives the same lines back");

  std::stringstream saved;
  list.SaveToStream(saved);
  TWideStringList loaded;
  loaded.LoadFromStream(saved);
  check(loaded.Equals(list), "a saved list loads as the same lines");
}

}  // namespace

SORVANE_FUZZ_TARGET(widestrings) {
  checkDecoding(input);
  checkListRoundTrip(input);
}

SORVANE_FUZZ_SEEDS(widestrings) {
  // Mixed line breaks and separator characters test where the list splits lines.
  const std::u16string lines = u"國=国,國\r\nno equals sign\n書=书=書\r\u2028\u000B\f\r\nLatin=latin,LATIN\n";
  std::vector<std::uint8_t> littleEndian = {0xFF, 0xFE};
  const std::vector<std::uint8_t> units = utf16Bytes(lines);
  littleEndian.insert(littleEndian.end(), units.begin(), units.end());
  std::vector<std::uint8_t> bigEndian = {0xFE, 0xFF};
  // Swaps each pair of unit bytes to build the big-endian seed.
  for (std::size_t i = 0; i + 1 < units.size(); i += 2) {
    bigEndian.push_back(units[i + 1]);
    bigEndian.push_back(units[i]);
  }
  const std::string utf8 = "\xE5\x9C\x8B=\xE5\x9B\xBD\n\xF0\xA0\x80\x80=x\r\n";
  std::vector<std::uint8_t> withMark = {0xEF, 0xBB, 0xBF};
  withMark.insert(withMark.end(), utf8.begin(), utf8.end());
  // These bytes are not UTF-8, so this seed reaches the replacing branch.
  const std::string cp950 = "\xA4\xA4\xA4\xE5=\xBA\xEE\n\xA1\x40\x81\x40\r\n";
  return {
      {"utf16le", littleEndian},
      {"utf16be", bigEndian},
      {"utf8", {utf8.begin(), utf8.end()}},
      {"utf8-mark", withMark},
      {"cp950", {cp950.begin(), cp950.end()}},
      {"ill-formed-utf8", {0xE0, 0x80, 0x41, 0xED, 0xA0, 0x80, 0xF4, 0x90, 0x80, 0x80, 0xC2}},
  };
}

}  // namespace sorvane::fuzz
