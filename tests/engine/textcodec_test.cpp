#include "engine/textcodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorvane {
namespace {

using ByteList = std::vector<std::uint8_t>;

TEST(TextCodec, DecodeTextFileChoosesTheEncoding) {
  struct Case {
    const char* name;
    ByteList bytes;
    std::u16string expected;
  };
  const Case cases[] = {
      {"UTF-16LE with BOM", {0xFF, 0xFE, 0x41, 0x00, 0x2D, 0x4E}, u"A中"},
      {"UTF-16LE odd trailing byte dropped", {0xFF, 0xFE, 0x41, 0x00, 0x42}, u"A"},
      {"UTF-16LE BOM only", {0xFF, 0xFE}, u""},
      {"UTF-16BE with BOM", {0xFE, 0xFF, 0x00, 0x41}, u"A"},
      {"UTF-16BE odd trailing byte dropped", {0xFE, 0xFF, 0x4E, 0x2D, 0x00}, u"中"},
      {"UTF-8 with BOM", {0xEF, 0xBB, 0xBF, 0xE4, 0xB8, 0xAD}, u"中"},
      {"UTF-8 with BOM, bad byte replaced", {0xEF, 0xBB, 0xBF, 0x61, 0xFF}, u"a\uFFFD"},
      {"UTF-8 without BOM", {0xE4, 0xB8, 0xAD, 0xE6, 0x96, 0x87}, u"中文"},
      {"CP950 without BOM", {0xA4, 0xA4, 0xA4, 0xE5}, u"中文"},
      {"CP950 after ASCII", {0x41, 0x0D, 0x0A, 0xA4, 0xA4}, u"A\r\n中"},
      // Only the platform's table of the code page has the euro sign.
      {"CP950 euro sign", {0xA3, 0xE1}, u"€"},
      {"CP950 cut-off lead byte", {0x41, 0xA4}, u"A\uFFFD"},
      {"empty", {}, u""},
      {"one ASCII byte", {0x61}, u"a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeTextFile(c.bytes), c.expected);
  }
}

TEST(TextCodec, Utf8ValidityIsStrict) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"\xE4\xB8\xAD", true},
      {"\xF0\x9F\x98\x80", true},   // U+1F600
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"\xC0\x80", false},          // overlong 0
      {"\xE0\x80\x80", false},      // overlong 0
      {"\xF0\x8F\xBF\xBF", false},  // overlong U+FFFF
      {"\xED\xA0\x80", false},      // surrogate U+D800
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xE4\xB8", false},          // cut short
      {"\x80", false},              // continuation without a lead
      {"a\xFF", false},
      {"\xA4\xA4\xA4\xE5", false},  // CP950 text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_EQ(isValidUtf8(c.bytes), c.valid);
  }
}

TEST(TextCodec, Utf8ConversionsReplaceWhatCannotBeConverted) {
  EXPECT_EQ(utf8ToUtf16("a\xF0\x9F\x98\x80z"), u"a\U0001F600z");
  // A cut-off sequence is one replacement; a byte that can never start one is one each.
  EXPECT_EQ(utf8ToUtf16("a\xE4\xB8"
                        "b"),
            u"a\uFFFDb");
  EXPECT_EQ(utf8ToUtf16("\xC0\x80"), u"\uFFFD\uFFFD");
  EXPECT_EQ(utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");

  EXPECT_EQ(utf16ToUtf8(u"aé中\U0001F600"), "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
  const char16_t loneSurrogates[] = {u'a', 0xD800, u'b', 0xDC00, 0};
  EXPECT_EQ(utf16ToUtf8(loneSurrogates),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
}

// The text form of a file name gives back its bytes, also after a trip through a settings file, and a name
// that is valid UTF-8 reads as its plain text.
TEST(TextCodec, FileNamesRoundTripThroughText) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string text;
  };
  const Case cases[] = {
      {"UTF-8 Chinese", "\xE8\xAB\x96\xE8\xAA\x9E.vdb", u"論語.vdb"},
      {"Latin-1", "Caf\xE9.vdb", u"Caf\xDCE9.vdb"},
      {"GBK", "\xD6\xD0\xCE\xC4.vdb", u"\xDCD6\xDCD0\xDCCE\xDCC4.vdb"},
      {"lone 0xFF", "\xFF", u"\xDCFF"},
      {"percent sign", "100%.vdb", u"100%.vdb"},
      {"looks like a percent escape", "%E9.vdb", u"%E9.vdb"},
      // The UTF-8 form of an escape's own code unit is no UTF-8 (a surrogate): its bytes are escaped in turn.
      {"looks like an escape", "\xED\xB3\xA9.vdb", u"\xDCED\xDCB3\xDCA9.vdb"},
      {"cut-off sequence", "a\xE4\xB8", u"a\xDCE4\xDCB8"},
      {"escape after a supplementary character", "\xF0\x9F\x98\x80\xE9", u"\U0001F600\xDCE9"},
      {"overlong slash", "\xC0\xAF", u"\xDCC0\xDCAF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string text = decodeFileName(c.bytes);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(encodeFileName(text), c.bytes);
    EXPECT_EQ(encodeFileName(decodeTextFile(encodeTextFile(text))), c.bytes);
    if (isValidUtf8(c.bytes)) {
      EXPECT_EQ(text, utf8ToUtf16(c.bytes));
    }
  }
  // Surrogates that no name gives are U+FFFD, as in plain UTF-8.
  const char16_t strays[] = {0xD800, u'a', 0xDC41, 0};
  EXPECT_EQ(encodeFileName(strays),
            "\xEF\xBF\xBD"
            "a\xEF\xBF\xBD");
}

TEST(TextCodec, Cp950EncodingMarksMissingCharacters) {
  EXPECT_EQ(utf16ToCp950(u"中文A€"), (ByteList{0xA4, 0xA4, 0xA4, 0xE5, 0x41, 0xA3, 0xE1}));
  // é is outside the code page; a supplementary character and a lone surrogate give one "?" each.
  EXPECT_EQ(utf16ToCp950(u"é\U0001F600"), (ByteList{'?', '?'}));
  const char16_t loneSurrogate[] = {0xD800, u'a', 0};
  EXPECT_EQ(utf16ToCp950(loneSurrogate), (ByteList{'?', 'a'}));
  EXPECT_TRUE(utf16ToCp950(u"").empty());

  const std::u16string text = u"中華民國 abc 123 ，。";
  EXPECT_EQ(cp950ToUtf16(utf16ToCp950(text)), text);
}

TEST(TextCodec, EncodeTextFileWritesUtf16LeWithBom) {
  EXPECT_EQ(encodeTextFile(u"A中"), (ByteList{0xFF, 0xFE, 0x41, 0x00, 0x2D, 0x4E}));
  const std::u16string text = u"line\r\n\U0001F600";
  EXPECT_EQ(decodeTextFile(encodeTextFile(text)), text);
}

// Long inputs go through the code page converter in several pieces.
TEST(TextCodec, Cp950HandlesLongTexts) {
  std::u16string text;
  for (int i = 0; i < 10000; ++i) text += u"中a";
  const ByteList bytes = utf16ToCp950(text);
  EXPECT_EQ(bytes.size(), 30000u);
  EXPECT_EQ(cp950ToUtf16(bytes), text);
}

}  // namespace
}  // namespace sorvane
